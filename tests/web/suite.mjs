// What the page's test files share: the native build they compare with, waiting on the
// page, and one browser with a scratch folder for the tests of a file.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { start_browser } from './browser.mjs';

export const native_dir = process.env.VESPERA_NATIVE_DIR || new URL('../../build', import.meta.url).pathname;
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const bytes = (base64) => Uint8Array.from(Buffer.from(base64, 'base64'));
// VGA DAC entries are 6-bit; the renderer's PNGs widen them so.
export const dac_to_8bit = (v) => Math.floor((v * 255 + 31) / 63);

// Until predicate(arg) holds in the page; a failure names what was waited for.
export async function wait_for(page, predicate, timeout_ms, what, arg) {
  const deadline = Date.now() + timeout_ms;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// Chromium with the site served, and a scratch folder: made before the file's first
// test, closed and removed after its last.
export function browser_for_tests(name) {
  const suite = { chromium: null, scratch: null };
  before(async () => {
    suite.chromium = await start_browser();
    suite.scratch = mkdtempSync(join(tmpdir(), `vespera-${name}-`));
  });
  after(async () => {
    await suite.chromium?.close();
    if (suite.scratch) rmSync(suite.scratch, { recursive: true, force: true });
  });
  return suite;
}

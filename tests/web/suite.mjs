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

// The first place two byte arrays differ, for a readable failure.
export function first_difference(a, b) {
  if (a.length !== b.length) return `lengths ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return `byte ${i}: ${a[i]} and ${b[i]}`;
  return null;
}

// Until predicate(arg) holds in the page (a puppeteer page, or a tab of any engine); a
// failure names what was waited for.
export async function wait_for(page, predicate, timeout_ms, what, arg) {
  const deadline = Date.now() + timeout_ms;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// A test's options that skip it, by name and saying why, in the engine it cannot run in
// here: { firefox: why, webkit: why } for VESPERA_BROWSER=firefox (headless Firefox ESR)
// and =webkit (WebKit's MiniBrowser under WebKitWebDriver).
export const not_in = (reasons) => {
  const engine = process.env.VESPERA_BROWSER;
  const where = { firefox: 'headless Firefox', webkit: 'WebKit under WebKitWebDriver' }[engine];
  return { skip: Boolean(where && reasons[engine]) && `not in ${where}: ${reasons[engine]}` };
};
export const no_touch_in_webkit = 'a touch screen (WebKitGTK has no touch events here: navigator.maxTouchPoints is 0)';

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

// In the page (page.evaluate): each visible text's WCAG contrast, the relative luminances
// of its colour and of the first background behind it, (lighter + 0.05) / (darker + 0.05);
// a text only a screen reader reads (clipped away) is not seen.
export function text_contrasts() {
  const rgb = (css) => css.match(/[\d.]+/g).map(Number);
  const luminance = ([r, g, b]) => {
    const linear = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const transparent = (css) => css === 'transparent' || /^rgba\(.*,\s*0\)$/.test(css);
  const out = [];
  for (const e of document.querySelectorAll('body *')) {
    const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
    if (!own && e.tagName !== 'SELECT') continue;
    if (e.getClientRects().length === 0 || e.closest('[hidden]')) continue;
    if (e.closest('#said') || getComputedStyle(e).visibility === 'hidden') continue;
    let behind = e;
    while (behind.parentElement && transparent(getComputedStyle(behind).backgroundColor)) behind = behind.parentElement;
    const [a, b] = [getComputedStyle(e).color, getComputedStyle(behind).backgroundColor].map(rgb).map(luminance);
    out.push({ text: e.innerText.slice(0, 40), contrast: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) });
  }
  return out;
}

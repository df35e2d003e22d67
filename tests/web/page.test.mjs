// The web page in a real headless Chromium (Debian's), the site served on 127.0.0.1:
// it loads cleanly, its deterministic mode draws the native renderer's stills, real key
// presses and taps reach the show as on the PC, and its sound runs at the context's rate.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { serve } from '../../tools/serve.mjs';
import { open_page, site_dir, start_browser } from './browser.mjs';
import { png_rgba, read_png, scale_nearest } from './png.mjs';

const native_dir = process.env.VESPERA_NATIVE_DIR || new URL('../../build', import.meta.url).pathname;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const bytes = (base64) => Uint8Array.from(Buffer.from(base64, 'base64'));
const dac_to_8bit = (v) => Math.floor((v * 255 + 31) / 63);

// The first place two byte arrays differ, for a readable failure.
function first_difference(a, b) {
  if (a.length !== b.length) return `lengths ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return `byte ${i}: ${a[i]} and ${b[i]}`;
  return null;
}

let chromium;
let scratch;
before(async () => {
  chromium = await start_browser();
  scratch = mkdtempSync(join(tmpdir(), 'vespera-page-'));
});
after(async () => {
  await chromium?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function render(args) {
  execFileSync(join(native_dir, 'vespera-render'), ['--quiet', ...args], { stdio: 'inherit' });
}

async function wait_for(page, predicate, timeout_ms, what) {
  const deadline = Date.now() + timeout_ms;
  for (;;) {
    if (await page.evaluate(predicate)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

describe('the page', () => {
  test('loads with its start screen and no console error, and starts no show by itself', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url);
    assert.match(await page.$eval('#start-text', (e) => e.textContent), /click or press a key/);
    await sleep(500);
    assert.equal((await page.evaluate(() => window.vespera.state())).phase, 'start');
    assert.equal(await page.evaluate(() => window.vespera.audio()), null, 'no sound before the gesture');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('in the deterministic mode draws the native renderer stills at scene ends, a poll and the end', async () => {
    const scenes = ['story_one', 'color_sweeps', 'lucky_star', 'logo_and_credits'];
    const stills = [...scenes, 'poll:500', 'end'];
    const file = (what) => join(scratch, what.replace(':', '-') + '.png');
    render(stills.flatMap((what) => ['--shot', `${what}=${file(what)}`]));

    const { page, errors } = await open_page(chromium.browser, chromium.url + '?virtual');
    const captured = await page.evaluate(async (stills) => {
      const waiting = stills.map((what) => window.vespera.capture(what));
      window.vespera.start();
      return Promise.all(waiting);
    }, stills);
    for (const shot of captured) {
      const png = read_png(file(shot.what));
      assert.equal(shot.width, png.width, shot.what);
      assert.equal(shot.height, png.height, shot.what);
      if (png.indexed) {
        assert.equal(shot.mode, 'graphics', shot.what);
        assert.equal(first_difference(bytes(shot.pixels), png.pixels), null, `${shot.what}: the screen's indices`);
        const palette = bytes(shot.palette).map(dac_to_8bit);
        assert.equal(first_difference(palette, png.palette), null, `${shot.what}: the palette`);
      } else {
        assert.equal(shot.mode, 'text', shot.what);
      }
      // What the page drew: the screen at its own size, and its nearest pre-scale.
      const expected = png_rgba(png);
      assert.equal(first_difference(bytes(shot.drawn), expected), null, `${shot.what}: the picture drawn`);
      const { width, height, data } = shot.prescaled;
      assert.ok(width % png.width === 0 && height % png.height === 0, `${shot.what}: pre-scale`);
      const scaled = scale_nearest(expected, png.width, png.height, width, height);
      assert.equal(first_difference(bytes(data), scaled), null, `${shot.what}: the pre-scale drawn`);
    }
    const state = await page.evaluate(() => window.vespera.state());
    assert.equal(state.status, 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('in the deterministic mode takes its keys from the address, as vespera-render --key', async () => {
    const text = join(scratch, 'keys.txt');
    render(['--key', '20=esc', '--key', 'poll:40=space', '--text', text]);
    const { page, errors } = await open_page(chromium.browser, chromium.url + '?virtual&key=20=esc&key=poll:40=space');
    await page.evaluate(() => window.vespera.start());
    await wait_for(page, () => window.vespera.state().phase === 'ended', 30000, 'the end');
    const state = await page.evaluate(() => window.vespera.state());
    assert.equal(state.text, readFileSync(text, 'utf8'));
    assert.equal(state.status, 0);
    await page.close();

    const bad = await open_page(chromium.browser, chromium.url + '?virtual&key=20=nokey');
    assert.match(await bad.page.$eval('#start-text', (e) => e.textContent), /key=20=nokey: unknown key 'nokey'/);
    await bad.page.close();
    assert.deepEqual([...errors, ...bad.errors], []);
  });

  test('in real time: a start click, then Escape leaves the quit text in the pre', async () => {
    const text = join(scratch, 'quit.txt');
    render(['--key', '3=esc', '--text', text]);
    const { page, errors } = await open_page(chromium.browser, chromium.url);
    await page.click('#start');
    await wait_for(page, () => window.vespera.state().startToFirstFrameMs !== null, 5000, 'the first frame');
    await sleep(1000);
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.equal(await page.$eval('#text', (e) => e.textContent), readFileSync(text, 'utf8'));
    assert.equal((await page.evaluate(() => window.vespera.state())).status, 0);
    assert.ok(await page.$eval('#again', (e) => e.offsetParent !== null), 'play again is offered');
    // And again: the show starts over.
    await page.click('#again');
    await wait_for(page, () => window.vespera.state().phase === 'running', 2000, 'the second run');
    await sleep(500);
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the second end');
    assert.equal(await page.$eval('#text', (e) => e.textContent), readFileSync(text, 'utf8'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the key that starts the show does not reach it; the show keys do nothing else on the page', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url);
    await page.evaluate(() => {
      window.seen = [];
      // After the page's own handler: whether it kept the key from the page.
      window.addEventListener('keydown', (e) => window.seen.push([e.code, e.defaultPrevented]));
    });
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'running', 2000, 'the start');
    await sleep(1500);
    assert.equal((await page.evaluate(() => window.vespera.state())).phase, 'running', 'Escape only started it');
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyL');
    await page.keyboard.up('Control');
    const seen = await page.evaluate(() => window.seen);
    const prevented = Object.fromEntries(seen.map(([code, p]) => [code, p]));
    assert.equal(prevented.Space, true, 'space does not scroll the page');
    assert.equal(prevented.ArrowDown, true);
    assert.equal(prevented.KeyL, false, "Ctrl's shortcuts stay the browser's");
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a tap is a key press and a button gives Escape on a touch screen', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url, {
      width: 400,
      height: 700,
      hasTouch: true,
      isMobile: true,
    });
    await page.touchscreen.tap(200, 350);
    await wait_for(page, () => window.vespera.state().phase === 'running', 2000, 'the start');
    assert.ok(await page.$eval('#escape', (e) => e.offsetParent !== null), 'the Escape button shows');
    await wait_for(page, () => window.vespera.state().startToFirstFrameMs !== null, 5000, 'the first frame');
    // The picture fits the phone's screen at 4:3, upright and turned.
    for (const [width, height] of [[400, 700], [700, 400]]) {
      await page.setViewport({ width, height, hasTouch: true, isMobile: true });
      await sleep(200);
      const r = await page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
      assert.ok(Math.abs(r.width / r.height - 4 / 3) < 0.01, `${width}x${height}: ${r.width}x${r.height}`);
      assert.ok(r.x >= 0 && r.y >= 0 && r.right <= width && r.bottom <= height, `${width}x${height}: inside`);
      assert.ok(r.width >= width - 1 || r.height >= height - 1, `${width}x${height}: as large as fits`);
    }
    await sleep(300);
    await page.touchscreen.tap(200, 350);
    await sleep(300);
    const button = await page.$eval('#escape', (e) => {
      const r = e.getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    });
    await page.touchscreen.tap(...button);
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.match(await page.$eval('#text', (e) => e.textContent), /Qu¡TTeR!!!/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('its sound runs and the sample count advances at the context rate', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url);
    await page.click('#start');
    await wait_for(page, () => window.vespera.audio()?.samples > 0, 5000, 'the first samples');
    const first = await page.evaluate(() => window.vespera.audio());
    await sleep(2000);
    const second = await page.evaluate(() => window.vespera.audio());
    assert.equal(second.state, 'running');
    // Each buffer is stamped with the context's time it plays at: the samples made
    // between two buffers are the context's rate times the time between (Chromium's
    // stamps are good to a buffer or so).
    const made = second.samples - first.samples;
    const due = (second.playbackTime - first.playbackTime) * second.sampleRate;
    assert.ok(made > second.sampleRate, 'more than a second of sound');
    assert.ok(Math.abs(made - due) <= 2 * second.bufferSize, `${made} samples made, ${due} due`);
    // And the context's clock runs at its rate: the page keeps up with it.
    assert.ok(second.playbackTime - second.currentTime < 0.2, 'no sound queued far ahead');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('F11 and Alt+Enter toggle fullscreen and never reach the show', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url);
    await page.click('#start');
    await wait_for(page, () => window.vespera.state().phase === 'running', 2000, 'the start');
    const before = (await page.evaluate(() => window.vespera.state())).keysSent;
    await page.keyboard.press('F11');
    await wait_for(page, () => document.fullscreenElement?.id === 'stage', 2000, 'fullscreen');
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await wait_for(page, () => document.fullscreenElement === null, 2000, 'the window again');
    await page.click('#fullscreen');
    await wait_for(page, () => document.fullscreenElement?.id === 'stage', 2000, 'fullscreen by the button');
    // Alt itself is a key of the show, as on the PC; F11 and Enter with Alt are not.
    assert.equal((await page.evaluate(() => window.vespera.state())).keysSent, before + 1);
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('while the page is hidden the show and its sound pause, and go on where they were', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url);
    await page.click('#start');
    await wait_for(page, () => window.vespera.audio()?.samples > 0, 5000, 'the sound');
    await sleep(500);
    const other = await chromium.browser.newPage();
    await other.bringToFront();
    await wait_for(page, () => window.vespera.audio().state === 'suspended', 2000, 'the sound to pause');
    const hidden = await page.evaluate(() => ({ ...window.vespera.state(), ...window.vespera.audio() }));
    await sleep(1500);
    const later = await page.evaluate(() => ({ ...window.vespera.state(), ...window.vespera.audio() }));
    assert.equal(later.polls, hidden.polls, 'the show stands still');
    assert.equal(later.samples, hidden.samples, 'so does the sound');
    await page.bringToFront();
    await other.close();
    await wait_for(page, () => window.vespera.audio().state === 'running', 2000, 'the sound to go on');
    await sleep(500);
    const back = await page.evaluate(() => ({ ...window.vespera.state(), ...window.vespera.audio() }));
    assert.ok(back.polls > later.polls && back.samples > later.samples, 'the show goes on');
    // The show's clock left out the hidden time: nothing to catch up.
    assert.ok(back.hiddenMs >= 1500, `${back.hiddenMs} ms hidden`);
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('plays offline once visited: the service worker keeps the files', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.vespera.ready);
    await page.click('#start');
    await wait_for(page, () => window.vespera.state().startToFirstFrameMs !== null, 5000, 'the first frame offline');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    await page.setOfflineMode(false);
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('says the show could not be loaded when a script is missing or cut short', async () => {
    const whole = readFileSync(join(site_dir, 'vespera.js'), 'utf8');
    const last_statement = whole.lastIndexOf('vesperaPage.whole');
    assert.ok(last_statement > 0, "vespera.js ends with whole.js's mark");
    // [what, the address's query, the file changed, its new text (null: removed), the words]
    const failed = (why) => new RegExp(`^The show could not be loaded: ${why.replace('.', '\\.')}$`);
    const cases = [
      ['vespera.js missing', '', 'vespera.js', null, failed('vespera.js did not load')],
      ['vespera.js cut in half', '', 'vespera.js', whole.slice(0, whole.length >> 1), failed('vespera.js is incomplete')],
      // It parses and starts its runtime, but the whole show's script is not there.
      ['vespera.js cut before its last statement', '', 'vespera.js', whole.slice(0, last_statement),
       failed('vespera.js is incomplete')],
      ['virtual.js missing', '?virtual', 'virtual.js', null, failed('virtual.js did not load')],
    ];
    for (const [what, query, name, text, words] of cases) {
      const dir = join(scratch, 'site-' + what.replaceAll(' ', '-'));
      cpSync(site_dir, dir, { recursive: true });
      if (text === null) rmSync(join(dir, name));
      else writeFileSync(join(dir, name), text);
      const { server, url } = await serve(dir);
      const page = await chromium.browser.newPage();
      try {
        await page.goto(url + query, { waitUntil: 'load' });
        // Long enough for the wasm to load and a runtime that starts to write the start screen.
        await sleep(1500);
        assert.match(await page.$eval('#start-text', (e) => e.textContent), words, what);
        assert.ok(!(await page.evaluate(() => document.body.classList.contains('ready'))), `${what}: no start offered`);
      } finally {
        await page.close();
        server.close();
      }
    }
  });

  test('with a sound context that never runs the show goes on silently, its music ticks from the clock', async () => {
    const page = await chromium.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    // A context that is there but never plays a sample, as without a usable device.
    await page.evaluateOnNewDocument(() => {
      window.AudioContext = class {
        constructor() {
          this.state = 'suspended';
          this.sampleRate = 48000;
          this.currentTime = 0;
          this.destination = {};
        }
        resume() {
          return new Promise(() => {});
        }
        suspend() {
          return Promise.resolve();
        }
        createScriptProcessor() {
          return { connect() {}, disconnect() {} };
        }
      };
    });
    await page.goto(chromium.url, { waitUntil: 'load' });
    await page.evaluate(() => window.vespera.ready);
    await page.click('#start');
    // The first tune starts 10 s into the show.
    await wait_for(page, () => window.vespera.audio().musicTicks > 200, 20000, 'music ticks from the clock');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.equal((await page.evaluate(() => window.vespera.state())).status, 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

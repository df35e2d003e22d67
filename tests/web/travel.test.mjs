// Travelling through the show in the page, in a real headless Chromium with real key
// events: ?start=SCENE in both modes, PageDown, PageUp and Home, the scene list on the
// start screen and while the show runs, and the address following the scene.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { open_page, start_browser } from './browser.mjs';
import { read_png } from './png.mjs';

const native_dir = process.env.VESPERA_NATIVE_DIR || new URL('../../build', import.meta.url).pathname;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const bytes = (base64) => Uint8Array.from(Buffer.from(base64, 'base64'));

let chromium;
let scratch;
before(async () => {
  chromium = await start_browser();
  scratch = mkdtempSync(join(tmpdir(), 'vespera-travel-'));
});
after(async () => {
  await chromium?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function wait_for(page, predicate, timeout_ms, what, arg) {
  const deadline = Date.now() + timeout_ms;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

const scene_is = (page, name) =>
  wait_for(page, (name) => window.vespera.state().scene === name, 10000, `the scene ${name}`, name);
const address_start = (page) => page.evaluate(() => new URL(location.href).searchParams.get('start'));

describe('travel in the page', () => {
  test('?virtual&start=SCENE: every later scene end, poll and the end are the whole run\'s, nothing before', async () => {
    const stills = ['lucky_star', 'logo_and_credits', 'poll:21000', 'end'];
    const file = (what) => join(scratch, what.replace(':', '-') + '.png');
    execFileSync(join(native_dir, 'vespera-render'), ['--quiet', ...stills.flatMap((w) => ['--shot', `${w}=${file(w)}`])]);
    const { page, errors } = await open_page(chromium.browser, chromium.url + '?virtual&start=lucky_star');
    const captured = await page.evaluate(async (stills) => {
      const early = [];
      window.vespera.capture('story_one').then(() => early.push('story_one'));
      window.vespera.capture('poll:500').then(() => early.push('poll:500'));
      const waiting = stills.map((what) => window.vespera.capture(what));
      window.vespera.start();
      const shots = await Promise.all(waiting);
      return { shots, early };
    }, stills);
    assert.deepEqual(captured.early, [], 'nothing is told on the way to the start');
    for (const shot of captured.shots) {
      const png = read_png(file(shot.what));
      if (png.indexed) {
        assert.deepEqual(bytes(shot.pixels), png.pixels, `${shot.what}: the whole run's screen`);
      } else {
        assert.equal(shot.mode, 'text', shot.what);
      }
    }
    assert.equal((await page.evaluate(() => window.vespera.state())).status, 0);
    assert.deepEqual(errors, []);
    await page.close();

    const bad = await open_page(chromium.browser, chromium.url + '?start=nowhere');
    assert.match(await bad.page.$eval('#start-text', (e) => e.textContent), /start=nowhere: no such scene/);
    await bad.page.close();
  });

  test('PageDown, PageUp and Home step through the scenes; the address follows; the show sees none', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url + '?start=story_one');
    await page.click('#start');
    await scene_is(page, 'story_one');
    assert.equal(await address_start(page), 'story_one');
    await page.keyboard.press('PageDown');
    await scene_is(page, 'party_screen');
    assert.equal(await address_start(page), 'party_screen', 'a copied link opens here');
    const { jumpMs } = await page.evaluate(() => window.vespera.state());
    assert.ok(jumpMs !== null && jumpMs >= 0, 'key press to the new scene\'s first frame');
    // The party screen's jingle holds the show: PageDown still leaves it.
    await page.keyboard.press('PageDown');
    await scene_is(page, 'story_two');
    await page.keyboard.press('PageUp'); // within its first 2 s: the scene before
    await scene_is(page, 'party_screen');
    await page.keyboard.press('Home');
    await wait_for(page, () => ['start', 'opening_frame', 'presenter_and_title'].includes(window.vespera.state().scene),
                   5000, 'the beginning');
    await wait_for(page, () => new URL(location.href).searchParams.get('start') !== 'party_screen', 2000, 'the address');
    assert.equal((await page.evaluate(() => window.vespera.state())).keysSent, 0, 'no key reached the show');
    await sleep(500);
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.match(await page.$eval('#text', (e) => e.textContent), /Qu¡TTeR!!!/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the scene list, by keyboard on the start screen and by touch while the show runs', async () => {
    const { page, errors } = await open_page(chromium.browser, chromium.url, {
      width: 800,
      height: 600,
      hasTouch: true,
    });
    await wait_for(page, () => document.querySelector('#scenes option:last-child').text.includes(':'), 5000,
                   'the start times');
    const options = await page.$$eval('#scenes option', (list) => list.map((o) => o.text));
    assert.equal(options.length, 12);
    assert.match(options[9], /^9\/12 lucky star — 0:5\d$/);
    // By keyboard: the list takes the focus and its keys; the show does not start.
    await page.focus('#scenes');
    for (let i = 0; i < 9; ++i) await page.keyboard.press('ArrowDown');
    assert.equal((await page.evaluate(() => window.vespera.state())).phase, 'start');
    assert.equal(await address_start(page), 'lucky_star');
    await page.click('#start');
    await scene_is(page, 'lucky_star');
    // By touch while the star turns: a tap on the list is not a key press for the show.
    await page.tap('#scenes');
    await page.select('#scenes', '11');
    await scene_is(page, 'greetings_and_farewell');
    assert.equal((await page.evaluate(() => window.vespera.state())).keysSent, 0);
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 10000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

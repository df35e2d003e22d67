// Travelling through the show in the page, in a real headless Chromium with real key
// events: ?start=SCENE in both modes, PageDown, PageUp and Home, the viewer's Pause, the
// scene list on the start screen and while the show runs, and the address following the
// scene.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { open_page } from './browser.mjs';
import { read_png } from './png.mjs';
import { browser_for_tests, bytes, dac_to_8bit, native_dir, no_touch_in_webkit, not_in, sleep, wait_for } from './suite.mjs';


const suite = browser_for_tests('travel');

const scene_is = (page, name) =>
  wait_for(page, (name) => window.vespera.state().scene === name, 10000, `the scene ${name}`, name);
const address_start = (page) => page.evaluate(() => new URL(location.href).searchParams.get('start'));

describe('travel in the page', () => {
  test('?virtual&start=SCENE: every later scene end, poll and the end are the whole run\'s, nothing before', async () => {
    // As the renderer's test: polls spread over the show, the last near its end.
    const polls = [1, 40, 400, 2000, 5000, 9000, 13000, 17000, 21000, 21600].map((n) => `poll:${n}`);
    const names = await (async () => {
      const { page } = await open_page(suite.chromium.browser, suite.chromium.url);
      const count = await page.evaluate(() => Module._web_scene_count());
      const list = [];
      for (let i = 0; i < count; ++i) list.push(await page.evaluate((i) => UTF8ToString(Module._web_scene_name(i)), i));
      await page.close();
      return list;
    })();
    // The last scene's end is the end; a scene's stills are the whole run's.
    const ends = names.slice(0, -1);
    const file = (what) => join(suite.scratch, what.replace(':', '-') + '.png');
    execFileSync(join(native_dir, 'vespera-render'),
                 ['--quiet', ...[...ends, ...polls, 'end'].flatMap((w) => ['--shot', `${w}=${file(w)}`])]);
    for (const start of ['story_one', 'first_tune', 'lucky_star', 'greetings_and_farewell']) {
      const later = ends.slice(names.indexOf(start));
      // The polls before the start, as the renderer names them for the same start.
      const renderer = spawnSync(join(native_dir, 'vespera-render'),
                                 ['--quiet', '--start', start, ...polls.flatMap((w) => ['--shot', `${w}=${file('x-' + w)}`])],
                                 { encoding: 'utf8' });
      const before = polls.filter((w) => renderer.stderr.includes(` ${w}=`));
      assert.equal(renderer.status, before.length > 0 ? 1 : 0, renderer.stderr);
      const stills = [...later, ...polls.filter((w) => !before.includes(w)), 'end'];
      const { page, errors } = await open_page(suite.chromium.browser, `${suite.chromium.url}?virtual&start=${start}`);
      const captured = await page.evaluate(async (earlier, stills) => {
        const early = [];
        for (const what of earlier) window.vespera.capture(what).then(() => early.push(what));
        const waiting = stills.map((what) => window.vespera.capture(what));
        window.vespera.start();
        const shots = await Promise.all(waiting);
        return { shots, early };
      }, [...names.slice(0, names.indexOf(start)), ...before], stills);
      assert.deepEqual(captured.early, [], `${start}: nothing is told on the way to the start`);
      for (const shot of captured.shots) {
        const png = read_png(file(shot.what));
        if (png.indexed) {
          assert.deepEqual(bytes(shot.pixels), png.pixels, `${start}, ${shot.what}: the whole run's screen`);
          assert.deepEqual(bytes(shot.palette).map(dac_to_8bit), png.palette, `${start}, ${shot.what}: its palette`);
        } else {
          assert.equal(shot.mode, 'text', `${start}, ${shot.what}`);
        }
      }
      assert.equal((await page.evaluate(() => window.vespera.state())).status, 0);
      assert.deepEqual(errors, []);
      await page.close();
    }

    const bad = await open_page(suite.chromium.browser, suite.chromium.url + '?start=nowhere');
    assert.match(await bad.page.$eval('#start-text', (e) => e.textContent), /start=nowhere: no such scene/);
    await bad.page.close();
  });

  test('PageDown, PageUp and Home step through the scenes; the address follows; the show sees none', async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url + '?start=story_one');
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

  test('Pause holds the show until the next key, which the show never sees; a scene key ends it there', async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url + '?start=story_one');
    await page.click('#start');
    await scene_is(page, 'story_one');
    await sleep(300);
    await page.keyboard.press('Pause');
    await sleep(300);
    const held = (await page.evaluate(() => window.vespera.state())).polls;
    await sleep(1000);
    assert.equal((await page.evaluate(() => window.vespera.state())).polls, held, 'the show stands still');
    await page.keyboard.press('Shift'); // on the way to a combination: still held
    await sleep(300);
    assert.equal((await page.evaluate(() => window.vespera.state())).polls, held, 'Shift alone');
    await page.keyboard.press('KeyA');
    await wait_for(page, (held) => window.vespera.state().polls > held, 5000, 'the show going on', held);
    await page.keyboard.press('Pause');
    await sleep(300);
    await page.keyboard.press('PageDown');
    await scene_is(page, 'party_screen');
    assert.equal((await page.evaluate(() => window.vespera.state())).keysSent, 0, 'no key reached the show');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 10000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the scene list, by keyboard on the start screen and by touch while the show runs',
       not_in({ webkit: no_touch_in_webkit }), async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url, {
      width: 800,
      height: 600,
      hasTouch: true,
    });
    // The start times are worked out once the list is about to be used.
    await page.hover('#scenes');
    await wait_for(page, () => document.querySelector('#scenes option:last-child').text.includes(':'), 5000,
                   'the start times');
    const options = await page.$$eval('#scenes option', (list) => list.map((o) => o.text));
    // As people count them, from the opening frame; start, which nobody sees, is not listed.
    assert.equal(options.length, 11);
    assert.match(options[0], /^1\/11 opening frame — 0:00$/);
    assert.match(options[8], /^9\/11 lucky star — 0:5\d$/);
    // By keyboard: the list takes the focus and its keys; the show does not start.
    await page.focus('#scenes');
    for (let i = 0; i < 8; ++i) await page.keyboard.press('ArrowDown');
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

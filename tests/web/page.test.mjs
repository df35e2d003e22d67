// The web page in a real headless Chromium (Debian's; or Firefox ESR), the site served
// on 127.0.0.1: it loads cleanly, its start and end screens serve a phone as well as a
// desk and are readable, it refuses what it cannot do, real key presses and taps reach
// the show as on the PC, its sound controls are kept, and its sound runs at the
// context's rate through the worklet speaker, sample for sample as through the script
// processor. (The deterministic stills and the keyboard alone: engines.test.mjs.)
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { serve } from '../../tools/serve.mjs';
import { open_page, site_dir } from './browser.mjs';
import { browser_for_tests, bytes, first_difference, native_dir, no_touch_in_webkit, not_in, sleep, text_contrasts, wait_for }
  from './suite.mjs';

const int16 = (base64) => new Int16Array(bytes(base64).buffer);


const suite = browser_for_tests('page');
// With VESPERA_BROWSER=firefox the suite runs in Firefox ESR, but for what headless
// Firefox cannot do here: play sound (it finds no sound device, so its context never
// runs), be a touch screen, or speak Chromium's own protocol.
const firefox = process.env.VESPERA_BROWSER === 'firefox';
// With VESPERA_BROWSER=webkit it runs in WebKit's MiniBrowser driven over W3C WebDriver,
// but for what that driver cannot do: be a touch screen, run a script before the page's
// own, take the page offline, hide it behind another, or speak Chromium's protocol.
const webkit = process.env.VESPERA_BROWSER === 'webkit';
const not_in_firefox = (why) => not_in({ firefox: why });
const chromium_tree = "Chromium's protocol, which gives the tree (the live region is tested in every engine)";
const before_the_page = "a script run before the page's own (WebDriver runs one only in a loaded page)";

function render(args) {
  execFileSync(join(native_dir, 'vespera-render'), ['--quiet', ...args], { stdio: 'inherit' });
}

describe('the page', () => {
  test('loads with its start screen and no console error, and starts no show by itself', async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
    assert.match(await page.$eval('#start-text', (e) => e.textContent), /click or press a key/);
    await sleep(500);
    assert.equal((await page.evaluate(() => window.vespera.state())).phase, 'start');
    assert.equal(await page.evaluate(() => window.vespera.audio()), null, 'no sound before the gesture');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('its own files, all the site but the program (vespera.wasm), stay under 100 KB', () => {
    const files = readdirSync(site_dir).filter((name) => name !== 'vespera.wasm');
    assert.ok(files.includes('index.html') && files.includes('vespera.js') && files.includes('speaker.js'), files.join(' '));
    const bytes = files.reduce((sum, name) => sum + statSync(join(site_dir, name)).size, 0);
    assert.ok(bytes < 100_000, `${bytes} bytes in ${files.join(' ')}`);
  });

  test("its start screen says what the show is and names the screen's own controls, readably", async () => {
    // The show's length as the renderer plays it.
    const trace = execFileSync(join(native_dir, 'vespera-render'), ['--quiet', '--trace', '-']).toString();
    const seconds = JSON.parse(trace.trim().split('\n').at(-1)).t;
    // [the screen, what the visible hint says, what it must not say]
    const cases = [
      [{ width: 1280, height: 800 }, [/Esc quits/, /F11/, /PageDown/], /tap/],
      [{ width: 400, height: 700, hasTouch: true, isMobile: true }, [/a tap is a key press/, /Esc button, bottom left/, /top right: sound and full screen/,
        /top left: scenes/], /F11|Esc quits|PageDown/],
    ];
    for (const [viewport, says, never] of cases) {
      if ((firefox || webkit) && viewport.hasTouch) continue; // (no touch screen there)
      const what = `${viewport.width}x${viewport.height}${viewport.hasTouch ? ' touch' : ''}`;
      const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url, viewport);
      const about = await page.$eval('#about', (e) => e.innerText);
      const length = /^The 1995 DOS intro “1ST VeSPeRa”, with sound, about (\d+) s$/.exec(about);
      assert.ok(length, `${what}: ${about}`);
      assert.ok(Math.abs(Number(length[1]) - seconds) < 3, `${what}: about ${length[1]} s, the show ${seconds} s`);
      const shown = await page.evaluate(() =>
        [...document.querySelectorAll('#start > *')]
          .filter((e) => e.offsetParent !== null)
          .map((e) => {
            // WCAG's contrast: the relative luminances of the text's colour and the
            // first background behind it, (lighter + 0.05) / (darker + 0.05).
            const rgb = (css) => css.match(/[\d.]+/g).map(Number);
            const luminance = ([r, g, b]) => {
              const linear = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
              return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
            };
            let behind = e;
            while (getComputedStyle(behind).backgroundColor.replace(/ /g, '') === 'rgba(0,0,0,0)') {
              behind = behind.parentElement;
            }
            const [a, b] = [getComputedStyle(e).color, getComputedStyle(behind).backgroundColor].map(rgb).map(luminance);
            return { text: e.innerText, contrast: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) };
          }),
      );
      const hint = shown.at(-1).text;
      for (const words of says) assert.match(hint, words, what);
      assert.doesNotMatch(hint, never, what);
      for (const { text, contrast } of shown) assert.ok(contrast >= 4.5, `${what}: '${text}' at ${contrast.toFixed(2)}:1`);
      if (viewport.hasTouch) {
        // The corners it names.
        const corner = (id) => page.$eval(id, (e) => e.getBoundingClientRect().toJSON());
        const [full, list] = [await corner('#fullscreen'), await corner('#scenes')];
        assert.ok(full.left > viewport.width / 2 && full.bottom < viewport.height / 2, 'full screen at the top right');
        assert.ok(list.right < viewport.width && list.left < viewport.width / 2 && list.bottom < viewport.height / 2,
                  'the scenes at the top left');
      }
      assert.deepEqual(errors, [], what);
      await page.close();
    }
  });

  test('in the deterministic mode takes its keys from the address, as vespera-render --key', async () => {
    const text = join(suite.scratch, 'keys.txt');
    render(['--key', '20=esc', '--key', 'poll:40=space', '--text', text]);
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url + '?virtual&key=20=esc&key=poll:40=space');
    await page.evaluate(() => window.vespera.start());
    await wait_for(page, () => window.vespera.state().phase === 'ended', 30000, 'the end');
    const state = await page.evaluate(() => window.vespera.state());
    assert.equal(state.text, readFileSync(text, 'utf8'));
    assert.equal(state.status, 0);
    await page.close();

    const bad = await open_page(suite.chromium.browser, suite.chromium.url + '?virtual&key=20=nokey');
    assert.match(await bad.page.$eval('#start-text', (e) => e.textContent), /key=20=nokey: unknown key 'nokey'/);
    await bad.page.close();
    assert.deepEqual([...errors, ...bad.errors], []);
  });

  test('refuses the speeds and key presses the programs refuse, in their words, and names a key never pressed', async () => {
    // The renderer's refusal of the same value, as the page names its parameters
    // (--speed X: speed=X, --key X: key=X) and without "(see --help)".
    const refusal = (option, value) => {
      try {
        execFileSync(join(native_dir, 'vespera-render'), ['--quiet', option, value], { stdio: 'pipe' });
      } catch (error) {
        return error.stderr
          .toString()
          .replace(/^vespera-render: /, '')
          .replace(/ \(see --help\)\n$|\n$/, '')
          .replace(/^--speed/, 'speed')
          .replace(/^--key /, 'key=');
      }
      throw new Error(`vespera-render took ${option} ${value}`);
    };
    const cases = [
      ['?virtual&speed=0.02', refusal('--speed', '0.02')],
      ['?virtual&speed=1e-300', refusal('--speed', '1e-300')],
      ['?speed=1e-300', refusal('--speed', '1e-300')],
      ['?virtual&speed=0x10', "speed: wants a factor from 0.024 to 1000 (2 is twice as fast), not '0x10'"],
      ['?speed=', "speed: wants a factor from 0.024 to 1000 (2 is twice as fast), not ''"],
      ['?virtual&key=poll:1000000000000=esc', refusal('--key', 'poll:1000000000000=esc')],
      ['?virtual&key=3=esc%00x', "'key=3=esc\\x00x': unknown key 'esc\\x00x'"],
      ['?virtual&key=3601=a', refusal('--key', '3601=a')],
      ['?virtual&key=3', 'key wants TIME=KEY or poll:N=KEY, not 3'],
      // Real time takes the keyboard's keys: a scripted one is refused, not left undone.
      ['?key=1=esc', 'key has no effect in this run: it presses keys only with virtual (the deterministic run)'],
      ['?key=1=esc&key=2=a', 'key has no effect in this run: it presses keys only with virtual (the deterministic run)'],
    ];
    for (const [address, says] of cases) {
      const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url + address);
      assert.equal(await page.$eval('#start-text', (e) => e.textContent), says + '\n', address);
      await page.close();
      assert.deepEqual(errors, [], address);
    }

    // A key the run ends before is named, as the renderer names it; the polls stay counted.
    const late = 'poll:99999999=a';
    const stderr = spawnSync(join(native_dir, 'vespera-render'), ['--quiet', '--key', late]).stderr.toString();
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url + '?virtual&key=' + late);
    await page.evaluate(() => window.vespera.start());
    await wait_for(page, () => window.vespera.state().phase === 'ended', 30000, 'the end');
    const state = await page.evaluate(() => window.vespera.state());
    const line = stderr.replace('vespera-render: --key ' + late, 'key=' + late).replace(/\n$/, '');
    assert.ok(state.text.includes(line + '\n'), state.text + ' names ' + line);
    assert.equal(state.status, 0);
    assert.equal(state.polls, Number(/after poll (\d+)/.exec(line)[1]), 'the polls of the run');
    await page.close();
    assert.deepEqual(errors, []);
  });

  test('fits a phone upright and turned and a desk, at the start and at the end: readable, no sideways scroll', async () => {
    // The farewell, whose longest line is 69 of the text screen's 80 columns.
    const text = join(suite.scratch, 'farewell.txt');
    render(['--text', text]);
    const screens = [
      { width: 390, height: 844, hasTouch: true, isMobile: true },
      { width: 844, height: 390, hasTouch: true, isMobile: true },
      { width: 1366, height: 768 },
    ];
    const look = (page) =>
      page.evaluate(() => ({
        wide: document.documentElement.scrollWidth - window.innerWidth,
        textWide: document.getElementById('text').scrollWidth - document.getElementById('text').clientWidth,
        scheme: getComputedStyle(document.documentElement).colorScheme,
        again: document.getElementById('again').getBoundingClientRect().toJSON(),
        focus: document.activeElement.id,
        height: window.innerHeight,
      }));
    for (const viewport of screens) {
      const what = `${viewport.width}x${viewport.height}`;
      const { page, errors } = await open_page(suite.chromium.browser,
                                               suite.chromium.url + '?virtual&start=greetings_and_farewell', viewport);
      const start = await look(page);
      assert.equal(start.wide, 0, `${what}: no sideways scroll at the start`);
      assert.equal(start.scheme, 'dark', `${what}: dark scroll bars and controls`);
      for (const { text, contrast } of await page.evaluate(text_contrasts)) {
        assert.ok(contrast >= 4.5, `${what}, the start: '${text}' at ${contrast.toFixed(2)}:1`);
      }
      await page.evaluate(() => window.vespera.start());
      await wait_for(page, () => window.vespera.state().phase === 'ended', 30000, `${what}: the end`);
      await sleep(200);
      const end = await look(page);
      assert.equal(await page.$eval('#text', (e) => e.textContent), readFileSync(text, 'utf8'), what);
      assert.equal(end.wide, 0, `${what}: no sideways scroll at the end`);
      assert.ok(end.textWide <= 0, `${what}: the text fits its width (${end.textWide} px over)`);
      assert.ok(end.again.top >= 0 && end.again.bottom <= end.height, `${what}: play again in view`);
      assert.equal(end.focus, 'again', `${what}: the focus on play again`);
      const selected = await page.evaluate(() => {
        getSelection().selectAllChildren(document.getElementById('text'));
        return getSelection().toString();
      });
      assert.match(selected, /HoPe you eNJoyeD/, `${what}: the text can be selected`);
      for (const { text, contrast } of await page.evaluate(text_contrasts)) {
        assert.ok(contrast >= 4.5, `${what}, the end: '${text}' at ${contrast.toFixed(2)}:1`);
      }
      assert.deepEqual(errors, [], what);
      await page.close();
    }

    // A long value echoed on a phone: the message begins in sight, shortened, and wraps.
    const viewport = screens[0];
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url + '?start=' + 'x'.repeat(5000),
                                             viewport);
    const message = await page.$eval('#start-text', (e) => ({ text: e.textContent, box: e.getBoundingClientRect().toJSON() }));
    assert.match(message.text, /^start=x{40}\u2026 \(5000 characters\): no such scene; one of /);
    // (The width it was given: WebKit's window is no narrower than about 450 px.)
    const width = await page.evaluate(() => window.innerWidth);
    assert.ok(message.box.top >= 0 && message.box.right <= width, JSON.stringify(message.box));
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('its mute and volume are kept for the next visit, and a change glides, without a click', not_in_firefox('sound'), async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
    await page.evaluate(() => localStorage.clear());
    await page.click('#start');
    await wait_for(page, () => window.vespera.audio()?.kind !== null, 5000, 'the speaker');
    assert.equal((await page.evaluate(() => window.vespera.audio())).level, 1, 'full volume at first');
    // By keyboard: the slider down four steps of 5, then mute.
    await page.focus('#volume');
    for (let i = 0; i < 4; ++i) await page.keyboard.press('ArrowLeft');
    await wait_for(page, () => Math.abs(window.vespera.audio().level - 0.8) < 0.01, 2000, 'the volume at 80');
    await page.focus('#mute');
    const seen = page.evaluate(
      () =>
        new Promise((resolve) => {
          const levels = [];
          const look = () => {
            levels.push(window.vespera.audio().level);
            if (levels.length < 20) setTimeout(look, 4);
            else resolve(levels);
          };
          look();
        }),
    );
    await page.keyboard.press('Space');
    const levels = await seen;
    assert.ok(levels.some((v) => v > 0.01 && v < 0.79), `a glide from 0.8 to 0: ${levels.map((v) => v.toFixed(3)).join(' ')}`);
    await wait_for(page, () => window.vespera.audio().level < 0.001, 2000, 'the sound muted');
    assert.equal(await page.$eval('#mute', (e) => e.getAttribute('aria-pressed')), 'true');
    // Space on the mute button was the button's, not the show's.
    assert.equal((await page.evaluate(() => window.vespera.state())).keysSent, 0);
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.vespera.ready);
    assert.deepEqual(await page.evaluate(() => [document.getElementById('volume').value,
                                                document.getElementById('mute').getAttribute('aria-pressed')]),
                     ['80', 'true'], 'kept for the next visit');
    await page.click('#start');
    await wait_for(page, () => window.vespera.audio()?.kind !== null, 5000, 'the speaker again');
    assert.equal((await page.evaluate(() => window.vespera.audio())).level, 0, 'muted from the start');
    // A new volume is heard: it ends the mute.
    await page.focus('#volume');
    await page.keyboard.press('ArrowRight');
    await wait_for(page, () => Math.abs(window.vespera.audio().level - 0.85) < 0.01, 2000, 'the volume at 85');
    assert.equal(await page.$eval('#mute', (e) => e.getAttribute('aria-pressed')), 'false');
    await page.evaluate(() => localStorage.clear());
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("during the story the accessibility tree holds its text, and the page's title names the scene as the window's",
       not_in({ firefox: chromium_tree, webkit: chromium_tree }), async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url + '?start=story_one');
    const label = await page.evaluate(() => {
      for (let i = 0; i < Module._web_scene_count(); ++i) {
        if (UTF8ToString(Module._web_scene_name(i)) === 'story_one') return UTF8ToString(Module._web_scene_label(i));
      }
      return null;
    });
    await page.click('#play');
    await wait_for(page, () => document.getElementById('said').textContent.includes('THiS iS a LiTTLe SToRY'), 20000,
                   'the story in the live region');
    assert.equal(await page.title(), 'vespera \u2014 ' + label);
    assert.match(label, /story one$/);
    // What a screen reader is given: the tree as Chromium hands it to one.
    const texts = [];
    const walk = (node) => {
      if (node.name) texts.push(node.name);
      for (const child of node.children || []) walk(child);
    };
    walk(await page.accessibility.snapshot());
    assert.ok(texts.includes('THiS iS a LiTTLe SToRY'), texts.join(' | '));
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.equal(await page.title(), 'vespera \u2014 the end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('in real time: a start click, then Escape leaves the quit text in the pre', async () => {
    const text = join(suite.scratch, 'quit.txt');
    render(['--key', '3=esc', '--text', text]);
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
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
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
    await page.evaluate(() => {
      window.seen = [];
      // After the page's own handler: whether it kept the key from the page.
      window.addEventListener('keydown', (e) => window.seen.push([e.code, e.defaultPrevented]));
    });
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'running', 2000, 'the start');
    await sleep(1500);
    assert.equal((await page.evaluate(() => window.vespera.state())).phase, 'running', 'Escape only started it');
    await page.keyboard.press(' ');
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

  test('a tap is a key press and a button gives Escape on a touch screen', not_in({ webkit: no_touch_in_webkit }), async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url, {
      width: 400,
      height: 700,
      hasTouch: true,
      isMobile: true,
    });
    await page.touchscreen.tap(200, 350);
    await wait_for(page, () => window.vespera.state().phase === 'running', 2000, 'the start');
    assert.ok(await page.$eval('#escape', (e) => e.offsetParent !== null), 'the Escape button shows');
    const corner = await page.$eval('#escape', (e) => e.getBoundingClientRect().toJSON());
    assert.ok(corner.right < 200 && corner.top > 350, 'at the bottom left, as the start screen says');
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

  test('at the end on a phone turned sideways play again is in view, and a drag on the picture scrolls to the text',
       not_in({ firefox: 'a touch screen', webkit: no_touch_in_webkit }), async () => {
    const viewport = { width: 844, height: 390, hasTouch: true, isMobile: true };
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url, viewport);
    await page.touchscreen.tap(422, 195);
    await wait_for(page, () => window.vespera.state().startToFirstFrameMs !== null, 5000, 'the first frame');
    await sleep(500);
    const center = async (id) =>
      page.$eval(id, (e) => {
        const r = e.getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height / 2, top: r.top, bottom: r.bottom };
      });
    const escape = await center('#escape');
    await page.touchscreen.tap(escape.x, escape.y);
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    await sleep(300);
    const again = await center('#again');
    assert.ok(again.top >= 0 && again.bottom <= viewport.height, `play again in view: ${again.top}..${again.bottom}`);
    // Drags up from the middle of the picture, as a finger would, until the text shows.
    for (let drag = 0; drag < 6 && (await center('#text')).bottom > viewport.height; ++drag) {
      const picture = await center('#screen');
      const y = Math.min(picture.bottom - 10, viewport.height - 10);
      assert.ok(picture.top < y && y < picture.bottom, 'the picture in view');
      await page.touchscreen.touchStart(picture.x, y);
      for (let step = 1; step <= 10; ++step) {
        await page.touchscreen.touchMove(picture.x, y - 15 * step);
        await sleep(16);
      }
      await page.touchscreen.touchEnd();
      await sleep(300);
    }
    assert.ok(await page.evaluate(() => window.scrollY > 0), 'the page scrolled');
    const text = await center('#text');
    assert.ok(text.bottom <= viewport.height, `the text in view: ${text.top}..${text.bottom}`);
    const shown = await center('#again');
    await page.touchscreen.tap(shown.x, shown.y);
    await wait_for(page, () => window.vespera.state().phase === 'running', 2000, 'the show again');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the second end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('its sound runs and the sample count advances at the context rate', not_in_firefox('sound'), async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
    await page.click('#start');
    // From the speaker's first answer on: the context's clock may have run a while
    // before the speaker was added to it.
    await wait_for(page, () => window.vespera.audio()?.playbackTime > 0, 5000, 'the first sound played');
    const first = await page.evaluate(() => window.vespera.audio());
    await sleep(2000);
    const second = await page.evaluate(() => window.vespera.audio());
    assert.equal(second.state, 'running');
    assert.equal(second.kind, 'worklet', 'the speaker is an AudioWorklet');
    // Each buffer is stamped with the context's time it plays at: the samples made
    // between two buffers are the context's rate times the time between (Chromium's
    // stamps are good to a buffer or so), less the render quanta (128 samples) the
    // speaker played silent when the page's thread came late, as on a busy machine.
    const made = second.samples - first.samples;
    const silent = (second.underruns - first.underruns) * 128;
    const due = (second.playbackTime - first.playbackTime) * second.sampleRate;
    assert.ok(made > second.sampleRate, 'more than a second of sound');
    assert.ok(Math.abs(made + silent - due) <= 2 * second.bufferSize,
              `${made} samples made and ${silent} played silent, ${due} due`);
    // And the context's clock runs at its rate: the page keeps up with it.
    assert.ok(second.playbackTime - second.currentTime < 0.2, 'no sound queued far ahead');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });
  test('its tunes come out of the worklet speaker sample for sample as out of the script processor',
       not_in({ firefox: 'sound', webkit: before_the_page }),
       async () => {
    // The first tune at four times the pace (it starts 2.5 s in): its first music
    // string, 1.67 s of music ticks and the tones they set, each at its exact sample
    // (the next string comes when the show's script gets to it, at a page's frame).
    const rate = 48000;
    const compared = 1.6 * rate;
    const onset = (samples) => samples.findIndex((v) => v !== 0);
    let before = null; // the script processor's

    for (const kind of ['script processor', 'worklet']) {
      const page = await suite.chromium.browser.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(String(error)));
      // The context at one rate for both, and a recorder of what the page's node plays (a
      // worklet of the test's own, beside the destination), quantum by quantum.
      await page.evaluateOnNewDocument((kind, rate) => {
        const Worklet = window.AudioWorkletNode;
        if (kind !== 'worklet') delete window.AudioWorkletNode;
        const recorder = `registerProcessor('test-recorder', class extends AudioWorkletProcessor {
          process(inputs) {
            // (Nothing before it is connected.)
            if (inputs[0].length > 0) this.port.postMessage([currentFrame, inputs[0][0].slice()]);
            return true;
          }
        });`;
        const Base = window.AudioContext;
        window.AudioContext = class extends Base {
          constructor(options) {
            super({ ...options, sampleRate: rate });
            this.recorder = this.audioWorklet.addModule(URL.createObjectURL(new Blob([recorder], { type: 'text/javascript' })));
          }
        };
        window.played = [];
        const connect = AudioNode.prototype.connect;
        AudioNode.prototype.connect = function (target, ...rest) {
          const result = connect.call(this, target, ...rest);
          if (target instanceof AudioDestinationNode && !this.recorded) {
            this.recorded = true;
            this.context.recorder.then(() => {
              const tap = new Worklet(this.context, 'test-recorder', { channelCount: 1, channelCountMode: 'explicit' });
              tap.port.onmessage = (event) => window.played.push(event.data);
              connect.call(tap, this.context.destination);
              connect.call(this, tap);
            });
          }
          return result;
        };
      }, kind, rate);
      await page.goto(suite.chromium.url + '?speed=4', { waitUntil: 'load' });
      await page.evaluate(() => window.vespera.ready);
      // And the samples the show makes, as they leave it (a first call binds the export
      // for good; without a show it makes none).
      await page.evaluate(() => {
        Module._web_audio(0);
        const make = Module._web_audio;
        window.made = [];
        Module._web_audio = (count) => {
          const at = make(count);
          window.made.push(HEAPF32.slice(at >> 2, (at >> 2) + count));
          return at;
        };
      });
      await page.click('#start');
      await wait_for(page, () => window.vespera.audio()?.musicTicks > 3 * 583, 20000, `${kind}: three seconds of music`);
      const got = await page.evaluate(() => {
        const as_int16 = (floats) => {
          const out = new Int16Array(floats.length);
          floats.forEach((v, i) => (out[i] = Math.round(v * 32768)));
          let text = '';
          const bytes = new Uint8Array(out.buffer);
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
          return btoa(text);
        };
        const join = (chunks) => {
          const all = new Float32Array(chunks.reduce((n, c) => n + c.length, 0));
          chunks.reduce((at, c) => (all.set(c, at), at + c.length), 0);
          return all;
        };
        return {
          made: as_int16(join(window.made)),
          played: as_int16(join(window.played.map(([, samples]) => samples))),
          frames: window.played.map(([frame]) => frame),
          audio: window.vespera.audio(),
        };
      });
      await page.close();
      assert.deepEqual(errors, [], kind);
      assert.equal(got.audio.kind, kind);
      assert.equal(got.audio.sampleRate, rate, kind);

      // What the show made, from its first sound on.
      const made = int16(got.made);
      const m0 = onset(made);
      assert.ok(m0 >= 0 && made.length - m0 >= compared, `${kind}: ${Math.max(0, made.length - m0)} samples of the tune`);
      if (kind !== 'worklet') {
        before = made.subarray(m0, m0 + compared);
        continue;
      }
      assert.equal(first_difference(made.subarray(m0, m0 + compared), before), null, 'the samples made');

      // What the speaker played is what was made, a quantum to each of the context's; a
      // quantum played silent for want of one (an underrun, counted) may come between.
      const played = int16(got.played);
      const p0 = onset(played);
      assert.equal(p0 % 128, m0 % 128, 'the first sound at its place in its quantum');
      // The recorder hears every quantum the context renders, in order. The context may
      // skip ahead as it starts, and again when its output's clock falls behind on a busy
      // machine (headless, a timer stands for the sound card): the graph is not run for the
      // quanta skipped, so the speaker's ring stands still and nothing made is lost.
      got.frames.forEach((frame, i) => {
        if (i <= p0 / 128) return;
        const step = frame - got.frames[i - 1];
        assert.ok(step > 0 && step % 128 === 0, `the recorder heard the quanta in order: ${frame}`);
      });
      const block = (samples, b) => samples.subarray(128 * b, 128 * b + 128);
      let silent = 0;
      let m = Math.floor(m0 / 128);
      for (let p = Math.floor(p0 / 128); 128 * (p + 1) <= played.length && m < (m0 + compared) / 128; ++p) {
        if (first_difference(block(played, p), block(made, m)) === null) ++m;
        else if (block(played, p).every((v) => v === 0)) ++silent;
        else assert.fail(`played quantum ${p}: ${first_difference(block(played, p), block(made, m))} of made quantum ${m}`);
      }
      assert.ok(m >= (m0 + compared) / 128, `the speaker played ${128 * m - m0} samples of the tune`);
      assert.ok(silent <= got.audio.underruns, `${silent} silent quanta in the tune, ${got.audio.underruns} underruns`);
    }
  });

  test('F11 and Alt+Enter toggle fullscreen and never reach the show', async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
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
    // (In fullscreen some browsers keep Escape to themselves, to leave it.)
    await page.keyboard.press('F11');
    await wait_for(page, () => document.fullscreenElement === null, 2000, 'the window at last');
    await page.keyboard.press('Escape');
    await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('while the page is hidden the show and its sound pause, and go on where they were',
       not_in({ firefox: 'sound', webkit: 'a second page to hide this one behind (it drives one window here)' }), async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
    await page.click('#start');
    await wait_for(page, () => window.vespera.audio()?.samples > 0, 5000, 'the sound');
    await sleep(500);
    const other = await suite.chromium.browser.newPage();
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

  test('plays offline once visited: the service worker keeps the files',
       not_in({ webkit: 'taking the page offline (WebDriver sets no network conditions)' }), async () => {
    const { page, errors } = await open_page(suite.chromium.browser, suite.chromium.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.vespera.ready);
    await page.click('#start');
    await wait_for(page, () => window.vespera.state().startToFirstFrameMs !== null, 5000, 'the first frame offline');
    await wait_for(page, () => window.vespera.audio().kind !== null, 5000, 'the speaker offline');
    assert.equal((await page.evaluate(() => window.vespera.audio())).kind, 'worklet', "the speaker's module offline");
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
      const dir = join(suite.scratch, 'site-' + what.replaceAll(' ', '-'));
      cpSync(site_dir, dir, { recursive: true });
      if (text === null) rmSync(join(dir, name));
      else writeFileSync(join(dir, name), text);
      const { server, url } = await serve(dir);
      const page = await suite.chromium.browser.newPage();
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

  test('with a sound context that never runs the show goes on silently, its music ticks from the clock',
       not_in({ webkit: before_the_page }), async () => {
    for (const kind of ['script processor', 'worklet']) {
      const page = await suite.chromium.browser.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(String(error)));
      // A context that is there but never plays a sample, as without a usable device;
      // with a worklet speaker that is handed samples and never answers.
      await page.evaluateOnNewDocument((kind) => {
        window.AudioContext = class {
          constructor() {
            this.state = 'suspended';
            this.sampleRate = 48000;
            this.currentTime = 0;
            this.destination = {};
            if (kind === 'worklet') this.audioWorklet = { addModule: () => Promise.resolve() };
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
          createGain() {
            return { gain: { value: 1, setTargetAtTime() {}, cancelScheduledValues() {} }, connect() {} };
          }
        };
        window.AudioWorkletNode = class {
          constructor() {
            this.port = { postMessage() {} };
          }
          connect() {}
          disconnect() {}
        };
      }, kind);
      // The first tune starts 2.5 s into the show at four times the pace.
      await page.goto(suite.chromium.url + '?speed=4', { waitUntil: 'load' });
      await page.evaluate(() => window.vespera.ready);
      await page.click('#start');
      await wait_for(page, () => window.vespera.audio().musicTicks > 200, 20000, `${kind}: music ticks from the clock`);
      assert.equal((await page.evaluate(() => window.vespera.audio())).kind, kind);
      await page.keyboard.press('Escape');
      await wait_for(page, () => window.vespera.state().phase === 'ended', 5000, `${kind}: the end`);
      assert.equal((await page.evaluate(() => window.vespera.state())).status, 0, kind);
      assert.deepEqual(errors, [], kind);
      await page.close();
    }
  });
});

// The page in each of the three engines (VESPERA_ENGINE: chromium, firefox or webkit),
// through real key presses: the deterministic mode draws the native renderer's stills
// exactly, the show's text comes to a screen reader's live region as it appears, the end
// fits a phone and a desk readably, what cannot be done is refused in sight, and the
// keyboard alone reaches every control and plays the show. (WebKit's window is no
// narrower than about 450 px there: its phone is that wide.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { start_engine } from './browser.mjs';
import { png_rgba, read_png, scale_nearest } from './png.mjs';
import { bytes, dac_to_8bit, first_difference, native_dir, sleep, text_contrasts, wait_for } from './suite.mjs';

const engine_name = process.env.VESPERA_ENGINE || 'chromium';
let engine = null;
let scratch = null;
before(async () => {
  engine = await start_engine(engine_name);
  scratch = mkdtempSync(join(tmpdir(), `vespera-${engine_name}-`));
});
after(async () => {
  await engine?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function render(args) {
  execFileSync(join(native_dir, 'vespera-render'), ['--quiet', ...args], { stdio: 'inherit' });
}

const no_errors = (tab, what) => tab.errors === null || assert.deepEqual(tab.errors, [], what);

describe(`the page in ${engine_name}`, () => {
  test('in the deterministic mode draws the native renderer stills at scene ends, a poll and the end', async () => {
    const scenes = ['story_one', 'color_sweeps', 'lucky_star', 'logo_and_credits'];
    const stills = [...scenes, 'poll:500', 'end'];
    const file = (what) => join(scratch, what.replace(':', '-') + '.png');
    render(stills.flatMap((what) => ['--shot', `${what}=${file(what)}`]));

    const tab = await engine.open(engine.url + '?virtual');
    // One still at a time: each is a few hundred kilobytes of base64.
    await tab.evaluate((stills) => {
      window.stills = {};
      for (const what of stills) window.vespera.capture(what).then((shot) => (window.stills[what] = shot));
      window.vespera.start();
    }, stills);
    await wait_for(tab, () => window.vespera.state().phase === 'ended', 60000, 'the end');
    for (const what of stills) {
      const shot = await tab.evaluate((what) => window.stills[what], what);
      assert.ok(shot, `${what}: captured`);
      const png = read_png(file(what));
      assert.equal(shot.width, png.width, what);
      assert.equal(shot.height, png.height, what);
      if (png.indexed) {
        assert.equal(shot.mode, 'graphics', what);
        assert.equal(first_difference(bytes(shot.pixels), png.pixels), null, `${what}: the screen's indices`);
        const palette = bytes(shot.palette).map(dac_to_8bit);
        assert.equal(first_difference(palette, png.palette), null, `${what}: the palette`);
      } else {
        assert.equal(shot.mode, 'text', what);
      }
      // What the page drew: the screen at its own size, and its nearest pre-scale.
      const expected = png_rgba(png);
      assert.equal(first_difference(bytes(shot.drawn), expected), null, `${what}: the picture drawn`);
      const { width, height, data } = shot.prescaled;
      assert.ok(width % png.width === 0 && height % png.height === 0, `${what}: pre-scale`);
      const scaled = scale_nearest(expected, png.width, png.height, width, height);
      assert.equal(first_difference(bytes(data), scaled), null, `${what}: the pre-scale drawn`);
    }
    const state = await tab.evaluate(() => window.vespera.state());
    assert.equal(state.status, 0);
    // The final text's copy below the picture is the renderer's text, light on black
    // (the picture keeps the show's colours, checked above).
    const text = join(scratch, 'end.txt');
    render(['--text', text]);
    assert.equal(state.text, readFileSync(text, 'utf8'));
    no_errors(tab);
    await tab.close();
  });

  test("the show's text comes to a polite live region line by line as the screens show it", async () => {
    const tab = await engine.open(engine.url + '?virtual');
    const said = await tab.evaluate(async () => {
      const region = document.getElementById('said');
      const lines = () => [...region.children].map((line) => line.textContent);
      const at = {};
      for (const what of ['presenter_and_title', 'story_one']) {
        window.vespera.capture(what).then(() => (at[what] = lines()));
      }
      window.vespera.start();
      await window.vespera.capture('end');
      return { live: region.getAttribute('aria-live'), at, all: lines() };
    });
    assert.equal(said.live, 'polite');
    // Each line once, as it appeared: the title's at its scene's end, the story's by its
    // end and not before; the greetings and the final text by the end, with the glyphs
    // that stand for letters read as letters (a screen reader speaks them as words).
    const story = ['THiS iS a LiTTLe SToRY', 'aBouT a GiRL...', '(NoT THe CooL NiRVaNa SoNG)'];
    assert.ok(said.at.presenter_and_title.includes("'1ST VeSPeRa'"), said.at.presenter_and_title.join(' | '));
    for (const line of story) {
      assert.ok(!said.at.presenter_and_title.includes(line), `${line}: not before it is shown`);
      assert.equal(said.at.story_one.filter((l) => l === line).length, 1, `${line}: once, by the story's end`);
    }
    for (const line of ['QuiCK GReeTiNGS:', 'MoPPa (My CaT)', 'Bye!!!          HoPe you eNJoyeD iT!!!',
                        'FoR THe LaTeST SCeNe ReLaTeD STuFF:']) {
      assert.ok(said.all.includes(line), `${line}: by the end`);
    }
    no_errors(tab);
    await tab.close();
  });

  test('fits a phone and a desk: the end with play again in view, no sideways scroll, every text readable', async () => {
    const text = join(scratch, 'farewell.txt');
    render(['--text', text]);
    for (const viewport of [{ width: 390, height: 844 }, { width: 1366, height: 768 }]) {
      const tab = await engine.open(engine.url + '?virtual&start=greetings_and_farewell', viewport);
      const what = `${viewport.width}x${viewport.height}: ${await tab.evaluate(() => window.innerWidth + 'x' + window.innerHeight)}`;
      await tab.evaluate(() => window.vespera.start());
      await wait_for(tab, () => window.vespera.state().phase === 'ended', 30000, 'the end');
      await sleep(200);
      const end = await tab.evaluate(() => ({
        text: document.getElementById('text').textContent,
        wide: document.documentElement.scrollWidth - window.innerWidth,
        textWide: document.getElementById('text').scrollWidth - document.getElementById('text').clientWidth,
        again: document.getElementById('again').getBoundingClientRect().toJSON(),
        height: window.innerHeight,
        focus: document.activeElement.id,
        scheme: getComputedStyle(document.documentElement).colorScheme,
      }));
      assert.equal(end.text, readFileSync(text, 'utf8'), what);
      assert.equal(end.wide, 0, `${what}: no sideways scroll`);
      assert.ok(end.textWide <= 0, `${what}: the text fits its width (${end.textWide} px over)`);
      assert.ok(end.again.top >= 0 && end.again.bottom <= end.height, `${what}: play again in view`);
      assert.equal(end.focus, 'again', what);
      assert.equal(end.scheme, 'dark', what);
      for (const { text, contrast } of await tab.evaluate(text_contrasts)) {
        assert.ok(contrast >= 4.5, `${what}: '${text}' at ${contrast.toFixed(2)}:1`);
      }
      no_errors(tab, what);
      await tab.close();
    }
  });

  test('refuses what it cannot do on its start screen, plainly and in sight', async () => {
    // [the address's query, the start screen's words]
    const cases = [
      ['?key=1=esc', /^key has no effect in this run: it presses keys only with virtual \(the deterministic run\)$/],
      ['?virtual&key=20=nokey', /^key=20=nokey: unknown key 'nokey'$/],
      ['?start=' + 'x'.repeat(5000), /^start=x{40}\u2026 \(5000 characters\): no such scene; one of /],
    ];
    for (const [query, words] of cases) {
      const tab = await engine.open(engine.url + query);
      const shown = await tab.evaluate(() => {
        const e = document.getElementById('start-text');
        return { text: e.textContent.trim(), top: e.getBoundingClientRect().top, play: document.getElementById('play').disabled };
      });
      assert.match(shown.text, words, query.slice(0, 60));
      assert.ok(shown.top >= 0, `${query.slice(0, 60)}: the message begins in sight`);
      assert.ok(shown.play, `${query.slice(0, 60)}: no start offered`);
      no_errors(tab, query.slice(0, 60));
      await tab.close();
    }
  });

  test('by keyboard alone: Tab walks the controls without starting the show, Enter starts, the end focuses play again', async () => {
    const tab = await engine.open(engine.url);
    // Where the focus is, and whether it shows.
    const focus = () =>
      tab.evaluate(() => {
        const e = document.activeElement;
        const style = getComputedStyle(e);
        return { id: e.id || e.tagName, shown: style.outlineStyle !== 'none' && style.outlineWidth !== '0px' };
      });
    const phase = () => tab.evaluate(() => window.vespera.state().phase);
    const walk = async (ids, shift = false) => {
      for (const id of ids) {
        await tab.press('Tab', { shift });
        const at = await focus();
        assert.equal(at.id, id, `${shift ? 'Shift+' : ''}Tab to ${id}`);
        assert.ok(at.shown, `${id}: the focus is seen`);
      }
    };
    const controls = ['scenes', 'mute', 'volume', 'fullscreen'];
    await walk(['play', ...controls]);
    await walk(['volume', 'mute', 'scenes', 'play'], true);
    assert.equal(await phase(), 'start', 'Tab starts nothing');
    await tab.press('Enter');
    await wait_for(tab, () => window.vespera.state().phase === 'running', 5000, 'the start');
    assert.equal((await focus()).id, 'screen', 'the picture takes the focus');
    // The sound starts from a key as from a click, once the first frame is seen (headless
    // Firefox finds no sound device here: its context never runs, and the show goes on
    // silently, as without one).
    await wait_for(tab, (running) => window.vespera.audio()?.kind !== null && (!running || window.vespera.audio().state === 'running'),
                   5000, 'the sound', engine_name !== 'firefox');
    // During the show Tab goes to the page's controls, and never to the show.
    await walk(controls);
    await walk(['volume', 'mute', 'scenes', 'screen'], true);
    assert.equal((await tab.evaluate(() => window.vespera.state())).keysSent, 0, 'the show saw no Tab');
    // The picture's keys are the show's.
    await tab.press('Space');
    await wait_for(tab, () => window.vespera.state().keysSent === 1, 2000, 'space to the show');
    await tab.press('Escape');
    await wait_for(tab, () => window.vespera.state().phase === 'ended', 5000, 'the end');
    assert.match(await tab.evaluate(() => document.getElementById('text').textContent), /Qu¡TTeR!!!/);
    const end = await focus();
    assert.equal(end.id, 'again', 'the focus on play again');
    assert.ok(end.shown, 'play again: the focus is seen');
    // Enter there plays again.
    await tab.press('Enter');
    await wait_for(tab, () => window.vespera.state().phase === 'running', 5000, 'the show again');
    await tab.press('Escape');
    await wait_for(tab, () => window.vespera.state().phase === 'ended', 5000, 'the second end');
    no_errors(tab);
    await tab.close();
  });
});

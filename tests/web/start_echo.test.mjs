// ?start=NAME as the page's scene list reads it, over thousands of made-up names: a scene's
// name starts there, anything else is refused in one line of well-formed text that echoes
// the name, cut after 40 characters (code points: an emoji is one, never half of one)
// with the count of them. scenes.js runs in node with the little of the page it touches.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';
import vm from 'node:vm';

const source = readFileSync(new URL('../../web/scenes.js', import.meta.url), 'utf8');
const sceneNames = ['start', 'opening_frame', 'lucky_star', 'greetings_and_farewell'];

function scenesOnAPage() {
  const started = [];
  const list = { replaceChildren() {}, addEventListener() {}, value: '' };
  const context = vm.createContext({
    Module: {
      _web_scene_count: () => sceneNames.length,
      _web_scene_name: (i) => i,
      _web_scene_label: (i) => i,
      _web_scene_number: (i) => i,
      _web_set_start: (i) => started.push(i),
    },
    UTF8ToString: (i) => sceneNames[i],
    Option: class {},
  });
  vm.runInContext(source, context);
  const scenes = context.vesperaScenes(() => list, { phase: () => 'start', deterministic: false });
  return { learn: (name) => scenes.learn(name), started };
}

// A small deterministic generator, so that a failing name comes back on every run.
function generator(seed) {
  let s = seed >>> 0;
  return (n) => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s % n;
  };
}

// Code points of every width: ASCII, Latin, CJK, emoji past the BMP, a combining mark.
const pool = ['a', 'Z', '_', ' ', '=', '\u00e9', '\u4e2d', '\u{1F3B5}', '\u{1F600}', '\u0301', '\u2026'];

const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

test('every start name is taken or refused in one well-formed line', () => {
  const page = scenesOnAPage();
  const random = generator(20);
  for (let round = 0; round < 5000; ++round) {
    const length = random(4) === 0 ? 40 + random(3) - 1 : random(120);
    let name = '';
    for (let i = 0; i < length; ++i) name += pool[random(pool.length)];
    const why = page.learn(name);
    const chars = Array.from(name);
    assert.match(why, /^start=[^\n]*: no such scene; one of [a-z_ ]+\n$/, JSON.stringify(name));
    assert.ok(!loneSurrogate.test(why), 'half a character in ' + JSON.stringify(why));
    const echo = why.slice('start='.length, why.indexOf(': no such scene'));
    if (chars.length <= 40) {
      assert.equal(echo, name);
    } else {
      assert.equal(echo, chars.slice(0, 40).join('') + '\u2026 (' + chars.length + ' characters)');
    }
  }
  for (const [i, name] of sceneNames.entries()) {
    assert.equal(page.learn(name), '');
    assert.equal(page.started.at(-1), i);
  }
});

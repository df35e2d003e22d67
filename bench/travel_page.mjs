// What a jump costs in the page: a real key press (PageUp in a scene's first 2 s, to the
// scene before; PageDown to the last scene; Home to the first, from the last) to the first
// frame drawn of the target scene, in headless Chromium, for every scene, as the page
// measures it (state().jumpMs, from the key's handler to the first frame of the new run),
// and that plus the wait from the key event's own time stamp to its handlers.
// And what ?start=SCENE costs: the start button's click to the first frame drawn
// (state().startToFirstFrameMs); the first scene's figure is the start alone.
// Prints one line per scene: the scene, then each figure as its median, lowest, highest.
//
//     node bench/travel_page.mjs [runs]     (the site from build-web/site, as the tests)
import { open_page, start_browser } from '../tests/web/browser.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const runs = Number(process.argv[2] || 3);

async function wait_for(page, predicate, arg, timeout_ms = 10000) {
  const deadline = Date.now() + timeout_ms;
  while (!(await page.evaluate(predicate, arg))) {
    if (Date.now() > deadline) throw new Error('timed out');
    await sleep(5);
  }
}

function figure(times) {
  times.sort((a, b) => a - b);
  return `${times[Math.floor(times.length / 2)].toFixed(1)} ms (${times[0].toFixed(1)} to ` +
         `${times[times.length - 1].toFixed(1)})`;
}

// The page opened at ?start=from and started; the click to the first frame, in ms. A
// page to jump from waits until from is the current scene; the first two scenes last too
// short a time (20 and 13.5 ms) to be seen here for sure, and nothing jumps from them.
async function started(chromium, from, to_jump_from) {
  const { page } = await open_page(chromium.browser, from === 'start' ? chromium.url : `${chromium.url}?start=${from}`);
  await page.click('#start');
  await wait_for(page, () => window.vespera.state().startToFirstFrameMs !== null);
  if (to_jump_from) await wait_for(page, (name) => window.vespera.state().scene === name, from);
  return { page, ms: (await page.evaluate(() => window.vespera.state())).startToFirstFrameMs };
}

const chromium = await start_browser();
const { page: probe } = await open_page(chromium.browser, chromium.url);
const count = await probe.evaluate(() => Module._web_scene_count());
const scenes = [];
for (let i = 0; i < count; ++i) {
  scenes.push(await probe.evaluate((i) => UTF8ToString(Module._web_scene_name(i)), i));
}
await probe.close();

console.log(`scene\tkey\tthe page's figure\tfrom the event's time stamp\t?start, click to first frame (median of ${runs})`);
const last = scenes.length - 1;
for (let target = 0; target < scenes.length; ++target) {
  const [from, key] = target === 0 ? [last, 'Home'] : target === last ? [target - 1, 'PageDown'] : [target + 1, 'PageUp'];
  const jumps = [];
  const starts = [];
  for (let run = 0; run < runs; ++run) {
    const { page } = await started(chromium, scenes[from], true);
    // A listener before the page's own: how long the event waited for its handlers.
    await page.evaluate(() => addEventListener('keydown', (e) => { window.keyWaitMs = performance.now() - e.timeStamp; },
                                               { capture: true, once: true }));
    await page.keyboard.press(key);
    await wait_for(page, () => window.vespera.state().jumpMs !== null);
    jumps.push(await page.evaluate(() => [window.vespera.state().jumpMs, window.keyWaitMs]));
    await page.close();
    const at = await started(chromium, scenes[target]);
    starts.push(at.ms);
    await at.page.close();
  }
  console.log(`${scenes[target]}\t${key} from ${scenes[from]}\t${figure(jumps.map((j) => j[0]))}\t${figure(jumps.map((j) => j[0] + j[1]))}\t${figure(starts)}`);
}
await chromium.close();

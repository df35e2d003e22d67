// What a jump costs in the page: a real key press (PageUp in a scene's first 2 s, to the
// scene before; PageDown to the last scene) to the first frame drawn of the target scene,
// in headless Chromium, for every scene. Prints one line per scene: the scene, the time.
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

const chromium = await start_browser();
const { page: probe } = await open_page(chromium.browser, chromium.url);
const names = await probe.$$eval('#scenes option', (list) => list.map((o) => o.value));
const scenes = [];
for (let i = 0; i < names.length; ++i) {
  scenes.push(await probe.evaluate((i) => UTF8ToString(Module._web_scene_name(i)), i));
}
await probe.close();

for (let target = 1; target < scenes.length; ++target) {
  const last = target === scenes.length - 1;
  const from = last ? scenes[target - 1] : scenes[target + 1];
  const times = [];
  for (let run = 0; run < runs; ++run) {
    const { page } = await open_page(chromium.browser, `${chromium.url}?start=${from}`);
    await page.click('#start');
    await wait_for(page, (name) => window.vespera.state().scene === name, from);
    await page.keyboard.press(last ? 'PageDown' : 'PageUp');
    await wait_for(page, () => window.vespera.state().jumpMs !== null);
    times.push((await page.evaluate(() => window.vespera.state())).jumpMs);
    await page.close();
  }
  times.sort((a, b) => a - b);
  console.log(`${scenes[target]}\t${times[Math.floor(times.length / 2)].toFixed(1)} ms (median of ${runs}, ` +
              `${times[0].toFixed(1)} to ${times[times.length - 1].toFixed(1)})`);
}
await chromium.close();

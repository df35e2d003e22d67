// The web page's budgets, measured in Debian's headless Chromium, printed as figures:
// the site's transfer gzipped, the time from the start click to the first frame drawn,
// the main thread's CPU over the show's first minute, the sound's output latency; and
// screenshots of the start screen, the show and its end, on a desk and on a phone held
// upright and turned (1366x768, 390x844, 844x390).
//   cd tests/web && npm ci && cd ../.. && scripts/web --build-only
//   node bench/web_budgets.mjs [SCREENSHOT_DIR]      (about two and a half minutes)
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { open_page, site_dir, start_browser } from '../tests/web/browser.mjs';

const shots = process.argv[2] || '/tmp/vespera-web-shots';
mkdirSync(shots, { recursive: true });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

let total = 0, total_gzip = 0;
console.log('site files (bytes, gzip -9):');
for (const name of readdirSync(site_dir).sort()) {
  const bytes = readFileSync(join(site_dir, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  total_gzip += gz;
  console.log(`  ${name.padEnd(22)} ${String(bytes.length).padStart(7)} ${String(gz).padStart(7)}`);
}
console.log(`  ${'total'.padEnd(22)} ${String(total).padStart(7)} ${String(total_gzip).padStart(7)}  (goal: 150 KB gzipped)`);

const chromium = await start_browser();
try {
  // The start click to the first frame, five times.
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const { page } = await open_page(chromium.browser, chromium.url);
    if (i === 0) await page.screenshot({ path: join(shots, 'start.png') });
    await page.click('#start');
    const deadline = Date.now() + 5000;
    while ((await page.evaluate(() => window.vespera.state().startToFirstFrameMs)) === null && Date.now() < deadline) {
      await sleep(20);
    }
    firsts.push(await page.evaluate(() => window.vespera.state().startToFirstFrameMs));
    await page.close();
  }
  console.log(`start click to first frame: median ${median(firsts).toFixed(1)} ms of ${firsts.map((v) => v.toFixed(1)).join(', ')} (goal: 300 ms)`);

  // The first minute, then on to the end.
  const { page, errors } = await open_page(chromium.browser, chromium.url);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const task_seconds = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await page.click('#start');
  const cpu_start = await task_seconds();
  const wall_start = Date.now();
  await sleep(20000);
  await page.screenshot({ path: join(shots, 'show-20s.png') });
  await sleep(40000);
  const cpu_minute = (await task_seconds()) - cpu_start;
  const wall_minute = (Date.now() - wall_start) / 1000;
  await page.screenshot({ path: join(shots, 'show-60s.png') });
  const audio = await page.evaluate(() => window.vespera.audio());
  console.log(
    `main thread over the first minute: ${cpu_minute.toFixed(2)} s of tasks in ${wall_minute.toFixed(1)} s, ` +
      `${((100 * cpu_minute) / wall_minute).toFixed(1)} % of a core (goal: 10 %)`,
  );
  const buffer_ms = (1000 * audio.bufferSize) / audio.sampleRate;
  console.log(
    `sound: ${audio.sampleRate} Hz, ${audio.state}; the context reports ${(1000 * audio.baseLatency).toFixed(1)} ms base ` +
      `+ ${(1000 * audio.outputLatency).toFixed(1)} ms output latency; the page's ${audio.kind} adds its ` +
      `${audio.bufferSize} samples on their way (after ${audio.underruns} underruns), ${buffer_ms.toFixed(1)} ms: ` +
      `${(1000 * (audio.baseLatency + audio.outputLatency) + buffer_ms).toFixed(1)} ms in all (goal: 50 ms)`,
  );
  console.log(
    `samples ${audio.samples} in ${audio.currentTime.toFixed(2)} s of the context: ` +
      `${(audio.samples / audio.currentTime).toFixed(0)} a second; music ticks ${audio.musicTicks}`,
  );
  const end_deadline = Date.now() + 120000;
  while ((await page.evaluate(() => window.vespera.state().phase)) !== 'ended' && Date.now() < end_deadline) {
    await sleep(500);
  }
  const state = await page.evaluate(() => window.vespera.state());
  console.log(`the end after ${((Date.now() - wall_start) / 1000).toFixed(1)} s: status ${state.status}; ` +
              `${(await page.evaluate(() => window.vespera.audio().musicTicks))} music ticks`);
  await page.screenshot({ path: join(shots, 'end.png'), fullPage: true });
  await page.close();

  // Each screen at the start, a few seconds into the show (the story) and at the end
  // (the farewell, from its scene on), as much as is in view.
  const screens = [
    { width: 1366, height: 768 },
    { width: 390, height: 844, hasTouch: true, isMobile: true },
    { width: 844, height: 390, hasTouch: true, isMobile: true },
  ];
  for (const viewport of screens) {
    const size = `${viewport.width}x${viewport.height}`;
    const first = await open_page(chromium.browser, chromium.url, viewport);
    errors.push(...first.errors);
    await first.page.screenshot({ path: join(shots, `${size}-start.png`) });
    await first.page.click('#play');
    await sleep(9000);
    await first.page.screenshot({ path: join(shots, `${size}-show.png`) });
    await first.page.close();
    const last = await open_page(chromium.browser, chromium.url + '?start=greetings_and_farewell', viewport);
    errors.push(...last.errors);
    await last.page.click('#play');
    const deadline = Date.now() + 60000;
    while ((await last.page.evaluate(() => window.vespera.state().phase)) !== 'ended' && Date.now() < deadline) {
      await sleep(500);
    }
    await sleep(300);
    await last.page.screenshot({ path: join(shots, `${size}-end.png`) });
    await last.page.close();
  }
  console.log(`console errors: ${errors.length}; screenshots in ${shots}`);
} finally {
  await chromium.close();
}

// The start of the show in each engine, the first load of a fresh browser and the loads
// after it, each clicked as soon as the page is ready: the time from the start click to
// the first frame drawn, as the driver sees it (the click sent to the first frame seen,
// polled every 5 ms) and as the page measures it (from its start), and the speaker's
// underruns in the first second and the first five, printed as figures.
//   cd tests/web && npm ci && cd ../.. && scripts/web --build-only
//   node bench/web_first_start.mjs [ENGINE...]      (chromium firefox webkit; all by default)
//   VESPERA_BROWSERS=3: that many fresh browsers of each engine, each loading the page 5 times
import { engines, start_engine } from '../tests/web/browser.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const loads = 5;
const browsers = Number(process.env.VESPERA_BROWSERS || 2);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

for (const name of process.argv.length > 2 ? process.argv.slice(2) : engines) {
  const rows = [];
  for (let b = 0; b < browsers; ++b) {
    const engine = await start_engine(name);
    try {
      for (let i = 0; i < loads; ++i) {
        const tab = await engine.open(engine.url);
        const clicked = performance.now();
        await tab.click('#start');
        let seen = null;
        while (performance.now() - clicked < 10000) {
          if (await tab.evaluate(() => window.vespera.state().startToFirstFrameMs !== null)) {
            seen = performance.now() - clicked;
            break;
          }
          await sleep(5);
        }
        const page = await tab.evaluate(() => window.vespera.state().startToFirstFrameMs);
        const audio_at = async (ms) => {
          await tab.evaluate((ms) => new Promise((resolve) => setTimeout(resolve, ms)), ms);
          return tab.evaluate(() => window.vespera.audio());
        };
        const one = await audio_at(1000 - seen);
        const five = await audio_at(4000);
        rows.push({ first: i === 0, seen, page, one: one?.underruns, five: five?.underruns, kind: five?.kind });
        await tab.evaluate(() => document.getElementById('screen')?.focus());
        await tab.press('Escape');
        await tab.close();
      }
    } finally {
      await engine.close();
    }
  }
  for (const first of [true, false]) {
    const some = rows.filter((row) => row.first === first);
    const list = (key) => some.map((row) => (typeof row[key] === 'number' ? Math.round(row[key]) : row[key])).join(', ');
    console.log(`${name} ${first ? 'first loads' : 'later loads'} (${some.length}, ${some[0].kind}): ` +
                `click to first frame ${list('seen')} ms (median ${Math.round(median(some.map((r) => r.seen)))}); ` +
                `the page's own ${list('page')} ms; underruns in 1 s ${list('one')}, in 5 s ${list('five')}`);
  }
}

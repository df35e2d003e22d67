// Debian's Chromium, headless, driven by puppeteer-core, and the site served on
// 127.0.0.1: what the page tests and the budget measurements share; and the three
// engines behind one face (start_engine), for the tests that run in each.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

import { serve } from '../../tools/serve.mjs';

export const site_dir = process.env.VESPERA_SITE || new URL('../../build-web/site', import.meta.url).pathname;
const chromium = process.env.VESPERA_CHROMIUM || '/usr/bin/chromium';
// VESPERA_BROWSER=firefox: Debian's Firefox ESR instead, over WebDriver BiDi (the tests
// that need Chromium's own protocol, sound or a touch screen say so and are skipped).
const firefox = process.env.VESPERA_BROWSER === 'firefox';

// The browser with the site served beside it; close() ends both, then tidies up.
async function with_site(browser, tidy = () => {}) {
  const { server, url } = await serve(site_dir);
  return {
    browser,
    url,
    async close() {
      await browser.close();
      server.close();
      tidy();
    },
  };
}

function start_firefox() {
  return puppeteer
    .launch({
      browser: 'firefox',
      executablePath: process.env.VESPERA_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      defaultViewport: null,
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
    })
    .then((browser) => with_site(browser));
}

export async function start_browser() {
  if (firefox) return start_firefox();
  const profile = mkdtempSync(join(tmpdir(), 'vespera-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
    '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${profile}`,
    '--window-size=1280,800',
  ];
  // Chromium will not start as root inside its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, args, headless: true, defaultViewport: null });
  return with_site(browser, () => rmSync(profile, { recursive: true, force: true }));
}

// A new page that records every console error and uncaught exception.
export async function open_page(browser, url, viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => window.vespera.ready);
  return { page, errors };
}

// --- the three engines behind one small face ---------------------------------------------
// Chromium and Firefox ESR through puppeteer-core; WebKit (WebKitGTK's MiniBrowser, the
// engine of Safari) through plain W3C WebDriver calls to Debian's WebKitWebDriver, under
// a virtual X server of its own. A tab: evaluate(fn, ...args) in the page, press(key,
// { shift }) as a real key press, click(selector), goto(address), close().
export const engines = ['chromium', 'firefox', 'webkit'];

async function puppeteer_engine(name) {
  const site = name === 'firefox' ? await start_firefox() : await start_browser();
  return {
    name,
    url: site.url,
    async open(address, viewport) {
      const { page, errors } = await open_page(site.browser, address, viewport);
      return {
        errors,
        page,
        evaluate: (fn, ...args) => page.evaluate(fn, ...args),
        async press(key, { shift = false } = {}) {
          if (shift) await page.keyboard.down('Shift');
          // (Firefox's protocol knows the space bar only by its character.)
          await page.keyboard.press(key === 'Space' ? ' ' : key);
          if (shift) await page.keyboard.up('Shift');
        },
        click: (selector) => page.click(selector),
        async goto(address) {
          await page.goto(address, { waitUntil: 'load' });
          await page.evaluate(() => window.vespera.ready);
        },
        close: () => page.close(),
      };
    },
    close: () => site.close(),
  };
}

const webdriver_keys = {
  Tab: '\uE004', Enter: '\uE007', Escape: '\uE00C', Shift: '\uE008', Space: '\uE00D', PageDown: '\uE00F',
  ArrowLeft: '\uE012', ArrowRight: '\uE014', ArrowDown: '\uE015',
};
const mini_browser = process.env.VESPERA_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// A free port on 127.0.0.1, for the driver to take.
async function free_port() {
  const { createServer } = await import('node:net');
  return new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function webkit_engine() {
  const { spawn } = await import('node:child_process');
  const children = [];
  const stop = () => children.reverse().forEach((child) => child.kill());
  try {
    const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
    children.push(xvfb);
    const display = await new Promise((resolve, reject) => {
      xvfb.stdout.once('data', (data) => resolve(':' + String(data).trim()));
      xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
    });
    const port = await free_port();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
    children.push(driver);
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, path, body) => {
      const response = await fetch(base + path, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const answer = await response.json();
      if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
      return answer.value;
    };
    // The driver listens a moment after it starts.
    for (let tries = 0; ; ++tries) {
      try {
        await call('GET', '/status');
        break;
      } catch (error) {
        if (tries > 100) throw error;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    const { server, url } = await serve(site_dir);
    const session = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: mini_browser, args: ['--automation'] } } },
    });
    const at = `/session/${session.sessionId}`;
    await call('POST', `${at}/timeouts`, { script: 120000 });
    const evaluate = async (fn, ...args) => {
      const script = `const done = arguments[arguments.length - 1];
        const args = Array.prototype.slice.call(arguments, 0, -1);
        Promise.resolve().then(() => (${fn.toString()}).apply(null, args))
          .then((value) => done({ value }), (error) => done({ error: String((error && error.stack) || error) }));`;
      const answer = await call('POST', `${at}/execute/async`, { script, args });
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    };
    const keys = (values) => call('POST', `${at}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions: values }] });
    const goto = async (address) => {
      await call('POST', `${at}/url`, { url: address });
      await evaluate(() => window.vespera.ready);
    };
    return {
      name: 'webkit',
      url,
      async open(address, viewport) {
        if (viewport) await call('POST', `${at}/window/rect`, { width: viewport.width, height: viewport.height });
        await goto(address);
        return {
          errors: null, // WebDriver has no console to read
          evaluate,
          async press(key, { shift = false } = {}) {
            const k = webdriver_keys[key];
            const down = (value) => ({ type: 'keyDown', value });
            const up = (value) => ({ type: 'keyUp', value });
            await keys(shift ? [down(webdriver_keys.Shift), down(k), up(k), up(webdriver_keys.Shift)] : [down(k), up(k)]);
          },
          async click(selector) {
            const element = await call('POST', `${at}/element`, { using: 'css selector', value: selector });
            await call('POST', `${at}/element/${Object.values(element)[0]}/click`, {});
          },
          goto,
          close: async () => {},
        };
      },
      async close() {
        await call('DELETE', at).catch(() => {});
        server.close();
        stop();
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}

export function start_engine(name) {
  return name === 'webkit' ? webkit_engine() : puppeteer_engine(name);
}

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
// VESPERA_BROWSER=firefox: Debian's Firefox ESR instead, over WebDriver BiDi; =webkit:
// WebKit's MiniBrowser over W3C WebDriver (the tests that need what the engine or its
// driver cannot do here say so and are skipped).
const firefox = process.env.VESPERA_BROWSER === 'firefox';
const webkit = process.env.VESPERA_BROWSER === 'webkit';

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
  if (webkit) return start_webkit();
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

// The WebDriver keys of the key names puppeteer takes; a letter's code (KeyA) is its letter.
const webdriver_keys = {
  Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Pause: '\uE00B',
  Escape: '\uE00C', Space: '\uE00D', ' ': '\uE00D', PageUp: '\uE00E', PageDown: '\uE00F', Home: '\uE011',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', F11: '\uE03B',
};
const webdriver_key = (key) => webdriver_keys[key] ?? (/^Key[A-Z]$/.test(key) ? key.slice(3).toLowerCase() : key);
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

// In the page after each load: its uncaught errors and console errors from then on, kept
// for the next script to take (WebDriver reads no console; what a page says while it
// loads, before this, goes unseen).
function keep_errors() {
  if (window.vespera_test_errors) return;
  window.vespera_test_errors = [];
  const keep = (kind, text) => window.vespera_test_errors.push([kind, text]);
  // (The message alone: the test's side makes it an Error again.)
  window.addEventListener('error', (e) => keep('pageerror', e.error?.message ?? e.message));
  window.addEventListener('unhandledrejection', (e) => keep('pageerror', e.reason?.message ?? String(e.reason)));
  const error = console.error;
  console.error = (...args) => {
    keep('console', args.map(String).join(' '));
    error.apply(console, args);
  };
}

// WebKit's one window, driven over W3C WebDriver, as a puppeteer page: the few calls the
// page's tests make (evaluate, $eval, $$eval, click, focus, hover, select, the keyboard,
// goto, reload, title, setViewport, on for errors); what WebDriver cannot do throws.
function webdriver_page(call, at) {
  const listeners = { console: [], pageerror: [] };
  const tell = ([kind, text]) => {
    const event = kind === 'console' ? { type: () => 'error', text: () => text } : new Error(text);
    for (const listener of listeners[kind]) listener(event);
  };
  const run = async (source, args) => {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      (${keep_errors.toString()})();
      const errors = () => window.vespera_test_errors.splice(0);
      Promise.resolve().then(() => (${source}).apply(null, args))
        .then((value) => done({ value, errors: errors() }),
              (error) => done({ error: String((error && error.stack) || error), errors: errors() }));`;
    const answer = await call('POST', `${at}/execute/async`, { script, args });
    answer.errors.forEach(tell);
    if (answer.error) throw new Error(answer.error);
    return answer.value;
  };
  const element = async (selector) =>
    Object.values(await call('POST', `${at}/element`, { using: 'css selector', value: selector }))[0];
  const key = (type, name) => call('POST', `${at}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type, value: webdriver_key(name) }] }],
  });
  const cannot = (what) => () => {
    throw new Error(`WebDriver cannot ${what}`);
  };
  // The window's size for a viewport of the given size: its frame measured, then added.
  let frame = null;
  return {
    on(kind, listener) {
      listeners[kind]?.push(listener);
    },
    evaluate: (fn, ...args) => run(fn.toString(), args),
    $eval: (selector, fn, ...args) =>
      run(`(selector, ...rest) => {
        const e = document.querySelector(selector);
        if (!e) throw new Error('no element ' + selector);
        return (${fn.toString()})(e, ...rest);
      }`, [selector, ...args]),
    $$eval: (selector, fn, ...args) =>
      run(`(selector, ...rest) => (${fn.toString()})([...document.querySelectorAll(selector)], ...rest)`, [selector, ...args]),
    async click(selector) {
      await call('POST', `${at}/element/${await element(selector)}/click`, {});
    },
    focus: (selector) => run('(selector) => document.querySelector(selector).focus()', [selector]),
    async hover(selector) {
      const origin = { 'element-6066-11e4-a52e-4f735466cecf': await element(selector) };
      await call('POST', `${at}/actions`, {
        actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
                    actions: [{ type: 'pointerMove', duration: 0, origin, x: 0, y: 0 }] }],
      });
    },
    // As puppeteer's: the option chosen, then input and change as a person's choice sends.
    select: (selector, value) =>
      run(`(selector, value) => {
        const e = document.querySelector(selector);
        e.value = value;
        e.dispatchEvent(new Event('input', { bubbles: true }));
        e.dispatchEvent(new Event('change', { bubbles: true }));
        return [e.value];
      }`, [selector, value]),
    keyboard: {
      down: (name) => key('keyDown', name),
      up: (name) => key('keyUp', name),
      async press(name) {
        await key('keyDown', name);
        await key('keyUp', name);
      },
    },
    async goto(address) {
      await call('POST', `${at}/url`, { url: address });
      await run('() => {}', []);
    },
    async reload() {
      await call('POST', `${at}/refresh`, {});
      await run('() => {}', []);
    },
    title: () => call('GET', `${at}/title`),
    async setViewport({ width, height }) {
      frame ??= await run('() => [window.outerWidth - window.innerWidth, window.outerHeight - window.innerHeight]', []);
      await call('POST', `${at}/window/rect`, { width: width + frame[0], height: height + frame[1] });
    },
    // One window: closing the page leaves it blank for the next.
    close: () => call('POST', `${at}/url`, { url: 'about:blank' }),
    evaluateOnNewDocument: cannot('run a script before the page\'s own'),
    setOfflineMode: cannot('take the page offline'),
    bringToFront: cannot('hide one page behind another'),
    tap: cannot('touch'),
    touchscreen: { tap: cannot('touch') },
  };
}

// WebKit: Debian's WebKitWebDriver, under a virtual X server of its own, driving
// MiniBrowser; its one window as a puppeteer page, and as a puppeteer browser whose
// newPage hands out that window again (a test that needs two pages at once is skipped).
async function start_webkit() {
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
    const session = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: mini_browser, args: ['--automation'] } } },
    });
    const at = `/session/${session.sessionId}`;
    await call('POST', `${at}/timeouts`, { script: 120000 });
    const browser = {
      newPage: async () => webdriver_page(call, at),
      close: () => call('DELETE', at).catch(() => {}).then(stop),
    };
    return with_site(browser);
  } catch (error) {
    stop();
    throw error;
  }
}

// The face of the engines' tests, on the WebKit page. (WebDriver reads no console: the
// errors are not looked at there.)
async function webkit_engine() {
  const site = await start_webkit();
  return {
    name: 'webkit',
    url: site.url,
    async open(address, viewport) {
      const page = await site.browser.newPage();
      if (viewport) await page.setViewport(viewport);
      await page.goto(address);
      await page.evaluate(() => window.vespera.ready);
      return {
        errors: null,
        evaluate: page.evaluate,
        async press(key, { shift = false } = {}) {
          if (shift) await page.keyboard.down('Shift');
          await page.keyboard.press(key);
          if (shift) await page.keyboard.up('Shift');
        },
        click: page.click,
        async goto(address) {
          await page.goto(address);
          await page.evaluate(() => window.vespera.ready);
        },
        close: page.close,
      };
    },
    close: () => site.close(),
  };
}

export function start_engine(name) {
  return name === 'webkit' ? webkit_engine() : puppeteer_engine(name);
}

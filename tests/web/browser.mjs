// Debian's Chromium, headless, driven by puppeteer-core, and the site served on
// 127.0.0.1: what the page tests and the budget measurements share.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

import { serve } from '../../tools/serve.mjs';

export const site_dir = process.env.VESPERA_SITE || new URL('../../build-web/site', import.meta.url).pathname;
const chromium = process.env.VESPERA_CHROMIUM || '/usr/bin/chromium';
// VESPERA_BROWSER=firefox: Debian's Firefox ESR instead, over WebDriver BiDi, for a
// check by hand (the tests are written for Chromium, some of them for its protocol).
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

// What the page's browser tests share: headless Chromium with a fresh
// profile, the page opened from disk, and bytes carried across as base64.

import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(root, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

export const pagePath = resolve(process.env.LV_PAGE ?? join(root, 'build/web/index.html'));
const chromium = process.env.LV_CHROMIUM ?? '/usr/bin/chromium';

// The one time limit of each browser test (node:test's `timeout`), meant
// for a test that hangs: generous, for a machine under heavy load. Within
// a test, every wait is for the event it needs, with no limit of its own.
export const kTestLimit = { timeout: 20 * 60_000 };

// Starts the browser, with `args` added to its command line; `close()` of
// the result ends it and removes its profile.
export async function launchBrowser(args = []) {
  const profile = mkdtempSync(join(tmpdir(), 'lv-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update',
           '--disable-sync', ...args],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens `path` (a page on disk) in a new tab; with `blockNetwork`, every
// request after the page itself is aborted and listed in `blocked`.
export async function openPage(browser, path = pagePath, { blockNetwork = false } = {}) {
  const page = await browser.newPage();
  // Waits for selectors, functions and navigation end with the event they
  // wait for, however long a loaded machine takes (see kTestLimit).
  page.setDefaultTimeout(0);
  await page.setViewport({ width: 1200, height: 900 });
  const blocked = [];
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (blockNetwork) {
    await page.setRequestInterception(true);
    const url = pathToFileURL(path).href;
    page.on('request', (request) => {
      if (request.url() === url) {
        request.continue();
      } else {
        blocked.push(request.url());
        request.abort();
      }
    });
  }
  await page.goto(pathToFileURL(path).href, { waitUntil: 'load' });
  return { page, blocked, errors };
}

export function toBase64(bytes) {
  return Buffer.from(bytes).toString('base64');
}

// Calls lotteryVerifier[method] (run or audit) in the page on `args` and
// `files` ({path: Buffer}); resolves to {stdout, stderr, status, files} with
// Buffers, files being what the call wrote (none for run).
async function callInPage(page, method, args, files) {
  const encoded = Object.fromEntries(
      Object.entries(files).map(([path, bytes]) => [path, toBase64(bytes)]));
  const result = await page.evaluate(async (method, args, files) => {
    const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const toBase64 = (bytes) => {
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return btoa(binary);
    };
    const decoded = {};
    for (const [path, text] of Object.entries(files)) decoded[path] = fromBase64(text);
    const done = await window.lotteryVerifier[method](args, decoded);
    const written = {};
    for (const [path, bytes] of Object.entries(done.files ?? {})) written[path] = toBase64(bytes);
    return { stdout: toBase64(done.stdout), stderr: toBase64(done.stderr),
             status: done.status, files: written };
  }, method, args, encoded);
  return {
    stdout: Buffer.from(result.stdout, 'base64'),
    stderr: Buffer.from(result.stderr, 'base64'),
    status: result.status,
    files: Object.fromEntries(Object.entries(result.files).map(
        ([path, text]) => [path, Buffer.from(text, 'base64')])),
  };
}

export const runInPage = (page, args, files = {}) => callInPage(page, 'run', args, files);
export const auditInPage = (page, args, files = {}) => callInPage(page, 'audit', args, files);

// Clicks `selector` and returns the bytes the page then saves as `name`,
// once the browser says the download is complete.
export async function downloadAfterClick(page, selector, name) {
  const folder = mkdtempSync(join(tmpdir(), 'lv-download-'));
  const session = await page.createCDPSession();
  try {
    await session.send('Browser.setDownloadBehavior',
                       { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
    const finished = new Promise((resolve, reject) => {
      session.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve();
        if (event.state === 'canceled') reject(new Error(`the download of ${name} was canceled`));
      });
    });
    await page.click(selector);
    await finished;
    return readFileSync(join(folder, name));
  } finally {
    await session.detach();
    rmSync(folder, { recursive: true, force: true });
  }
}

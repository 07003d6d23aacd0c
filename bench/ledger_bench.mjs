// Times the page's Ledger tab in headless Chromium: each ledger audited
// from pressing "Audit ledgers" to the results shown, with the longest the
// page's own thread was held up meanwhile (a timer due every 50 ms, how
// late it ran at worst); then a saved report of 10^4 findings and 100
// weight lists (lottery_audit --all --odds --charts on a ledger made here),
// from opening the file to its charts drawn.
//
// Usage: node bench/ledger_bench.mjs PAGE AUDIT_BINARY [LEDGER...]
//   e.g. node bench/ledger_bench.mjs build/web/index.html build/lottery_audit /tmp/l5.jsonl
//   (LV_CHROMIUM names the browser, default /usr/bin/chromium)

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchBrowser } from '../tests/web/browser.mjs';

const [pageArg, auditArg, ...ledgers] = process.argv.slice(2);
if (!pageArg || !auditArg) {
  console.error('usage: node bench/ledger_bench.mjs PAGE AUDIT_BINARY [LEDGER...]');
  process.exit(2);
}
const pagePath = resolve(pageArg);
const audit = resolve(auditArg);

// Starts counting how late a 50 ms timer runs on the page's thread.
async function watchThread(page) {
  await page.evaluate(() => {
    window.lvLatest = 0;
    let due = performance.now() + 50;
    window.lvWatch = setInterval(() => {
      const now = performance.now();
      window.lvLatest = Math.max(window.lvLatest, now - due);
      due = now + 50;
    }, 50);
  });
}

async function auditLedger(browser, ledger) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
  await page.evaluate(() => window.lotteryVerifier.ready);
  await page.click('.tab[data-form="form-ledger"]');
  await (await page.$('#ledger-files')).uploadFile(ledger);
  await watchThread(page);
  const started = Date.now();
  await page.click('#run-ledger');
  await page.waitForSelector('#ledger-views:not([hidden])', { timeout: 0 });
  const seconds = (Date.now() - started) / 1000;
  const late = await page.evaluate(() => window.lvLatest);
  const status = await page.$eval('#ledger-status', (e) => e.textContent);
  await page.close();
  console.log(`${ledger} (${statSync(ledger).size.toLocaleString('en')} bytes): ` +
              `${seconds.toFixed(2)} s to the results; the page's thread ` +
              `held up ${late.toFixed(0)} ms at most; ${status}`);
}

// 100 weight lists of 100 records each, every record an ok finding.
function reportLedger(dir) {
  const lines = [];
  for (let list = 0; list < 100; ++list) {
    const weights = Array.from({ length: 10 }, (_, k) => `${k + 1}:${k + 1 + list}`).join(',');
    for (let r = 0; r < 100; ++r) {
      lines.push(JSON.stringify({
        mode: 'unlimited', seed: (list * 100 + r).toString(16).padStart(64, '0'),
        issue_id: 1000 + list, user_id: r + 1, salt: '9753ab', weights,
      }));
    }
  }
  const path = join(dir, 'report.jsonl');
  writeFileSync(path, `${lines.join('\n')}\n`);
  return path;
}

async function savedReport(browser, dir) {
  const ledger = reportLedger(dir);
  const findings = join(dir, 'findings.jsonl');
  const odds = join(dir, 'odds.jsonl');
  const charts = join(dir, 'charts.jsonl');
  const summary = join(dir, 'summary.txt');
  const run = execFileSync(audit, ['--all', `--odds=${odds}`, `--charts=${charts}`, ledger],
                           { stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 1 << 28 });
  writeFileSync(findings, run);
  writeFileSync(summary, spawnSync(audit, ['--all', ledger], { maxBuffer: 1 << 28 }).stderr
      .toString());
  const page = await browser.newPage();
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
  await page.click('.tab[data-form="form-ledger"]');
  await page.$eval('#open-results', (details) => { details.open = true; });
  await (await page.$('#open-findings')).uploadFile(findings);
  await (await page.$('#open-odds')).uploadFile(odds);
  await (await page.$('#open-charts')).uploadFile(charts);
  await page.click('#open-run');
  await page.waitForSelector('#ledger-views:not([hidden])');
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await page.click('#save-report');
  const report = join(dir, 'audit-report.html');
  for (let waited = 0; waited < 60_000; waited += 100) {
    try {
      if (statSync(report).size > 0) break;
    } catch {
      // not there yet
    }
    await new Promise((done) => setTimeout(done, 100));
  }
  await new Promise((done) => setTimeout(done, 500));
  await page.close();
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const other = await browser.newPage();
    const started = Date.now();
    await other.goto(pathToFileURL(report).href, { waitUntil: 'load' });
    await other.waitForFunction(() => document.querySelector('#chart-windows canvas') !== null &&
                                      document.querySelector('#chart-users canvas') !== null &&
                                      !document.getElementById('ledger-views').hidden);
    times.push((Date.now() - started) / 1000);
    await other.close();
  }
  const lines = readFileSync(findings, 'utf8').split('\n').length - 1;
  console.log(`saved report of ${lines.toLocaleString('en')} findings and ` +
              `${readFileSync(odds, 'utf8').split('\n').length - 1} lists ` +
              `(${statSync(report).size.toLocaleString('en')} bytes): opened with its ` +
              `charts in ${times.map((t) => t.toFixed(2)).join(', ')} s`);
}

const dir = mkdtempSync(join(tmpdir(), 'lv-ledger-bench-'));
const launched = await launchBrowser();
const { browser } = launched;
try {
  console.log(`page: ${statSync(pagePath).size.toLocaleString('en')} bytes`);
  for (const ledger of ledgers) await auditLedger(browser, resolve(ledger));
  await savedReport(browser, dir);
} finally {
  await launched.close();
  rmSync(dir, { recursive: true, force: true });
}

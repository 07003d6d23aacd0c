// The ledger audit in the page, in headless Chromium: lotteryVerifier.audit
// against the command line on ledgers with planted findings (made by
// tests/audit/screen_ledgers.py, which draws with Python's hmac), plain and
// gzip; and the Ledger tab as a user drives it.
//
// Environment:
//   LV_PAGE          the built page (build/web/index.html)
//   LV_AUDIT_BINARY  the command line (build/lottery_audit)
//   LV_PYTHON        a Python 3 for the ledger generator (/usr/bin/python3)
//   LV_CHROMIUM      the browser (default /usr/bin/chromium)
// Run: node --test tests/web/ledger_test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gzipSync } from 'node:zlib';
import { pathToFileURL } from 'node:url';

import { auditInPage, downloadAfterClick, launchBrowser, openPage,
         root } from './browser.mjs';

const auditBinary = resolve(process.env.LV_AUDIT_BINARY ?? join(root, 'build/lottery_audit'));
const python = process.env.LV_PYTHON ?? '/usr/bin/python3';
// Where the screenshots of the Ledger tab and of a saved report go.
const docsDir = resolve(process.env.LV_DOCS ?? join(root, 'build', 'web'));

// The summary's line of time and rate, which no two runs share.
const kTimeLine = /^lottery_audit: [\d.]+ s, [\d.]+ records\/s\n/m;

// Makes the ledgers of the tests in `dir`: one of each plant and a fair
// one, the disclosure's rate files, and gzip forms.
function makeLedgers(dir) {
  // A ledger whose values are markup and controls: reward names, a seed
  // and a salt that would run script or draw lines if shown as markup.
  const hostile = [
    { mode: 'unlimited', seed: '<script>alert(1)</script>', issue_id: 1, user_id: 1,
      salt: 'aa', weights: '1:<img src=x onerror=alert(2)>:1,2:b\u001b[31m:2' },
    { mode: 'ichiban', seed: 'ddeeff00', issue_id: 2, slot_index: 1,
      rewards: '7:<b onmouseover=alert(3)>x</b>\u202e:3', reward_id: 9 },
  ].map((record) => JSON.stringify(record)).join('\n') + '\n';
  writeFileSync(join(dir, 'hostile <i>.jsonl'), hostile);
  for (const kind of ['fair', 'lucky-user', 'slot-position', 'odds-drift', 'pity-pattern',
                      'withheld-top', 'disclosure']) {
    const ledger = execFileSync(python, [join(root, 'tests/audit/screen_ledgers.py'), kind,
                                         '--files', dir], { maxBuffer: 1 << 28 });
    writeFileSync(join(dir, `${kind}.jsonl`), ledger);
  }
  const fair = readFileSync(join(dir, 'fair.jsonl'));
  const half = fair.indexOf('\n', fair.length >> 1) + 1;
  // Two gzip members one after the other, as `cat a.gz b.gz` makes them.
  writeFileSync(join(dir, 'fair.jsonl.gz'),
                Buffer.concat([gzipSync(fair.subarray(0, half)), gzipSync(fair.subarray(half))]));
  writeFileSync(join(dir, 'trailing.jsonl.gz'), Buffer.concat([gzipSync(fair), Buffer.from('{}\n')]));
  const broken = gzipSync(fair);
  broken[broken.length >> 1] ^= 0xff;  // inside the deflate data
  writeFileSync(join(dir, 'broken.jsonl.gz'), broken);
  writeFileSync(join(dir, 'plain.jsonl.gz'), fair.subarray(0, 4096));
  writeFileSync(join(dir, 'small.jsonl'), readFileSync(join(root, 'examples/odds_ledger.jsonl')));
  writeFileSync(join(dir, 'disclosed.json'), readFileSync(join(root, 'examples/rates/disclosed.json')));
}

// Runs the command line in `dir`; returns what the page must give.
function nativeAudit(dir, args, outputs) {
  for (const name of outputs) rmSync(join(dir, name), { force: true });
  const run = spawnSync(auditBinary, args, { cwd: dir, maxBuffer: 1 << 28 });
  const files = {};
  for (const name of outputs) {
    try {
      files[name] = readFileSync(join(dir, name));
    } catch {
      // not written
    }
  }
  return { stdout: run.stdout, stderr: run.stderr, status: run.status, files };
}

describe('the audit in the page', () => {
  let dir;
  let session;
  let page;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'lv-ledgers-'));
    mkdirSync(dir, { recursive: true });
    makeLedgers(dir);
    session = await launchBrowser();
    ({ page } = await openPage(session.browser));
    await page.evaluate(() => window.lotteryVerifier.ready);
  });

  after(async () => {
    await session?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('the Ledger tab: drop, run, filter, lines, downloads, saved report offline', { timeout: 300_000 }, async () => {
    const names = ['odds-drift.jsonl', 'lucky-user.jsonl.gz'];
    writeFileSync(join(dir, 'lucky-user.jsonl.gz'), gzipSync(readFileSync(join(dir, 'lucky-user.jsonl'))));
    const args = ['--odds=odds.jsonl', '--', ...names];
    const want = nativeAudit(dir, args, ['odds.jsonl']);
    const wantLines = want.stdout.toString().split('\n').filter((line) => line !== '');

    await page.click('.tab[data-form="form-ledger"]');
    // Dropped as a user would: a drop event carrying the files.
    await page.evaluate(async (files) => {
      const transfer = new DataTransfer();
      for (const [name, text] of Object.entries(files)) {
        transfer.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], name));
      }
      document.getElementById('ledger-drop').dispatchEvent(
          new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, Object.fromEntries(names.map((name) => [name, readFileSync(join(dir, name)).toString('base64')])));
    await page.click('#run-ledger');
    await page.waitForSelector('#ledger-progress:not([hidden]), #ledger-views:not([hidden])');
    await page.waitForSelector('#ledger-views:not([hidden])', { timeout: 120_000 });
    assert.equal(await page.$eval('#ledger-command', (e) => e.textContent),
                 `Command line: lottery_audit ${args.join(' ')}`);
    assert.equal(await page.$eval('#ledger-summary', (e) => e.textContent).then(
        (text) => text.replace(kTimeLine, '')), want.stderr.toString().replace(kTimeLine, ''));
    assert.equal(await page.$eval('#findings-shown', (e) => e.textContent),
                 `Findings 1–1,000 of ${wantLines.length.toLocaleString('en')}`);
    assert.equal(await page.$$eval('#findings-table tbody tr', (rows) => rows.length), 1000);

    // Filtered to one kind; each row shows its ledger line on demand.
    await page.select('#findings-kind', 'odds-drift');
    const drift = wantLines.map((line) => JSON.parse(line)).filter((f) => f.finding === 'odds-drift');
    assert.equal(await page.$$eval('#findings-table tbody tr', (rows) => rows.length), drift.length);
    await page.select('#findings-kind', 'duplicate-slot');
    const first = wantLines.map((line) => JSON.parse(line)).find((f) => f.finding === 'duplicate-slot');
    await page.click('#findings-table tbody tr .show-line');
    await page.waitForSelector('tr.ledger-line pre');
    const ledgerText = (first.file.endsWith('.gz') ? readFileSync(join(dir, 'lucky-user.jsonl'))
                                                   : readFileSync(join(dir, first.file))).toString();
    assert.equal(await page.$eval('tr.ledger-line pre', (e) => e.textContent),
                 ledgerText.split('\n')[first.line - 1]);

    // The downloads are the command line's bytes.
    assert.ok((await downloadAfterClick(page, '#download-findings', 'findings.jsonl')).equals(want.stdout));
    assert.ok((await downloadAfterClick(page, '#download-odds', 'odds.jsonl')).equals(want.files['odds.jsonl']));
    const charts = await page.$$eval('#charts figure', (figures) => figures.map((f) => f.id));
    assert.deepEqual(charts, ['chart-kinds', 'chart-odds', 'chart-lists', 'chart-users']);
    await page.screenshot({ path: join(docsDir, 'ledger.png'), fullPage: true });

    // The saved report reopens from disk with every request blocked, and
    // shows the same rows, line and charts.
    const saved = await downloadAfterClick(page, '#save-report', 'audit-report.html');
    const reportPath = join(dir, 'audit-report.html');
    writeFileSync(reportPath, saved);
    const reopened = await openPage(session.browser, reportPath, { blockNetwork: true });
    try {
      const other = reopened.page;
      await other.waitForSelector('#ledger-views:not([hidden])');
      assert.equal(await other.$eval('#findings-shown', (e) => e.textContent),
                   `Findings 1–1,000 of ${wantLines.length.toLocaleString('en')}`);
      const firstRow = await other.$$eval('#findings-table tbody tr:first-child td',
                                          (cells) => cells.slice(0, 5).map((c) => c.textContent));
      const firstFinding = JSON.parse(wantLines[0]);
      assert.deepEqual(firstRow.slice(0, 4), ['1', firstFinding.file, String(firstFinding.line),
                                              firstFinding.finding]);
      await other.select('#findings-kind', 'duplicate-slot');
      await other.click('#findings-table tbody tr .show-line');
      await other.waitForSelector('tr.ledger-line pre');
      assert.equal(await other.$eval('tr.ledger-line pre', (e) => e.textContent),
                   ledgerText.split('\n')[first.line - 1]);
      assert.deepEqual(await other.$$eval('#charts figure', (figures) => figures.map((f) => f.id)), charts);
      assert.equal(await other.$$eval('#charts canvas', (canvases) =>
        canvases.filter((c) => c.width > 0 && c.height > 0).length), 4);
      // The numbers behind a chart, one click away.
      await other.click('#chart-kinds .show-numbers');
      const kinds = await other.$$eval('#chart-kinds table tbody tr',
                                       (rows) => rows.map((r) => r.textContent));
      assert.ok(kinds.includes(`duplicate-slot${wantLines.filter((l) => l.includes('"duplicate-slot"')).length.toLocaleString('en')}`), kinds.join('|'));
      assert.ok((await downloadAfterClick(other, '#download-findings', 'findings.jsonl')).equals(want.stdout));
      await other.evaluate(() => window.scrollTo(0, 0));
      await other.screenshot({ path: join(docsDir, 'report.png'), fullPage: true });
      assert.deepEqual(reopened.blocked, []);
      assert.deepEqual(reopened.errors, []);
    } finally {
      await reopened.page.close();
    }
  });

  test('results that the command line wrote open with the same views', { timeout: 120_000 }, async () => {
    const args = ['--odds=odds.jsonl', 'withheld-top.jsonl'];
    const want = nativeAudit(dir, args, ['odds.jsonl']);
    writeFileSync(join(dir, 'findings.jsonl'), want.stdout);
    writeFileSync(join(dir, 'summary.txt'), want.stderr);
    await page.click('.tab[data-form="form-ledger"]');
    await page.$eval('#open-results', (details) => { details.open = true; });
    await (await page.$('#open-findings')).uploadFile(join(dir, 'findings.jsonl'));
    await (await page.$('#open-odds')).uploadFile(join(dir, 'odds.jsonl'));
    await (await page.$('#open-summary')).uploadFile(join(dir, 'summary.txt'));
    await page.click('#open-run');
    await page.waitForFunction(() => document.getElementById('ledger-status').textContent.startsWith('Opened findings.jsonl'));
    assert.equal(await page.$eval('#ledger-summary', (e) => e.textContent), want.stderr.toString());
    const wantRows = want.stdout.toString().split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
    assert.deepEqual(await page.$$eval('#findings-table tbody tr td:nth-child(4)', (cells) => cells.map((c) => c.textContent)),
                     wantRows.map((f) => f.finding));
    await page.click('#chart-lists .show-numbers');
    const tests = await page.$$eval('#chart-lists table tbody tr td:nth-child(3)', (cells) => cells.map((c) => c.textContent));
    assert.ok(tests.includes('withheld-top'), tests.join('|'));
    assert.ok((await downloadAfterClick(page, '#download-odds', 'odds.jsonl')).equals(want.files['odds.jsonl']));
  });

  test('a hostile ledger shows as text and runs nothing', { timeout: 120_000 }, async () => {
    const name = 'hostile <i>.jsonl';
    const dialogs = [];
    page.on('dialog', async (dialog) => {
      dialogs.push(dialog.message());
      await dialog.dismiss();
    });
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.lotteryVerifier.ready);
    await page.click('.tab[data-form="form-ledger"]');
    await (await page.$('#ledger-files')).uploadFile(join(dir, name));
    await page.click('#run-ledger');
    await page.waitForSelector('#ledger-views:not([hidden])', { timeout: 60_000 });
    const want = nativeAudit(dir, ['--odds=odds.jsonl', '--', name], ['odds.jsonl']);
    const wantRows = want.stdout.toString().split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
    const rows = await page.$$eval('#findings-table tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(rows.map((cells) => cells.slice(1, 4)),
                     wantRows.map((f) => [f.file, String(f.line), f.finding]));
    for (const button of await page.$$('#findings-table .show-line')) await button.click();
    await page.waitForFunction(() => document.querySelectorAll('tr.ledger-line pre').length === 2);
    const shown = await page.$$eval('tr.ledger-line pre', (pres) => pres.map((p) => p.textContent));
    const lines = readFileSync(join(dir, name), 'utf8').split('\n');
    assert.deepEqual(shown.sort(), [lines[0], lines[1]].sort());
    assert.ok(shown.some((text) => text.includes('<img src=x onerror=alert(2)>')), shown.join('|'));
    assert.equal(await page.$$eval('#ledger-result img, #ledger-result script, #ledger-result b, #ledger-result i',
                                   (found) => found.length), 0);
    assert.deepEqual(dialogs, []);
  });

  test('Stop ends a long audit, and the next one runs', { timeout: 120_000 }, async () => {
    // Two claims of a pool of 5 * 10^7 slots: its table takes minutes to
    // shuffle in the page.
    const seed = 'ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc';
    writeFileSync(join(dir, 'long.jsonl'), [1, 2].map((slot) => JSON.stringify({
      mode: 'ichiban', seed, issue_id: 7, slot_index: slot, rewards: '1:25000000,2:25000000',
    })).join('\n') + '\n');
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.lotteryVerifier.ready);
    await page.click('.tab[data-form="form-ledger"]');
    await (await page.$('#ledger-files')).uploadFile(join(dir, 'long.jsonl'));
    await page.click('#run-ledger');
    await page.waitForSelector('#ledger-progress:not([hidden])', { timeout: 30_000 });
    await page.click('#ledger-stop');
    await page.waitForFunction(
        () => document.getElementById('ledger-status').textContent === 'No result: stopped.',
        { timeout: 30_000 });
    assert.equal(await page.$eval('#ledger-views', (views) => views.hidden), true);
    const want = nativeAudit(dir, ['fair.jsonl'], []);
    const got = await auditInPage(page, ['fair.jsonl'], { 'fair.jsonl': readFileSync(join(dir, 'fair.jsonl')) });
    assert.ok(got.stdout.equals(want.stdout));
  });

  test('gives the command line\'s findings, summary, status and odds file', { timeout: 300_000 }, async () => {
    const odds = '--odds=odds.jsonl';
    const cases = [
      ...['fair', 'lucky-user', 'slot-position', 'odds-drift', 'pity-pattern', 'withheld-top']
          .map((kind) => [odds, `${kind}.jsonl`]),
      [odds, '--disclosed=honest.json', 'disclosure.jsonl'],
      [odds, '--disclosed=cut.json', '--rate-tolerance=0.0001', 'disclosure.jsonl'],
      ['--all', '--alpha=0.01', '--screens=odds-drift,pity-pattern', '--window=1d', 'fair.jsonl'],
      ['--window-draws=500', '--seed-hash-of=bytes', '--memory=1M', 'odds-drift.jsonl'],
      ['--quiet', odds, 'fair.jsonl.gz', 'lucky-user.jsonl'],
      ['trailing.jsonl.gz'],
      ['broken.jsonl.gz'],
      ['plain.jsonl.gz'],
      ['fair.jsonl', 'missing.jsonl'],
      ['--alpha=2', 'fair.jsonl'],
      [`--odds=fair.jsonl`, 'fair.jsonl'],
      [odds, '--disclosed=disclosed.json', 'small.jsonl'],
      // Numbers as the options read them: the page's C++ library reads
      // and writes floating point through its own shim.
      ...['.5', '5.', '1e-3', '0.0010', '+0.5', ' 0.5', '0x1p-3', '1e-400', '1e400', 'nan',
          'inf', '1e', '0.5x', ''].map((alpha) => [`--alpha=${alpha}`, odds, 'small.jsonl']),
      ['--rate-tolerance=5e-1', '--disclosed=disclosed.json', 'small.jsonl'],
    ];
    const names = ['fair', 'lucky-user', 'slot-position', 'odds-drift', 'pity-pattern',
                   'withheld-top', 'disclosure'].map((kind) => `${kind}.jsonl`);
    const files = {};
    for (const name of [...names, 'fair.jsonl.gz', 'trailing.jsonl.gz', 'broken.jsonl.gz',
                        'plain.jsonl.gz', 'honest.json', 'cut.json', 'small.jsonl',
                        'disclosed.json']) {
      files[name] = readFileSync(join(dir, name));
    }
    for (const args of cases) {
      const label = args.join(' ');
      const want = nativeAudit(dir, args, ['odds.jsonl']);
      const got = await auditInPage(page, args, files);
      assert.equal(got.stdout.toString('latin1'), want.stdout.toString('latin1'), label);
      assert.equal(got.stderr.toString('latin1').replace(kTimeLine, ''),
                   want.stderr.toString('latin1').replace(kTimeLine, ''), label);
      assert.equal(got.status, want.status, label);
      assert.deepEqual(Object.keys(got.files), Object.keys(want.files), label);
      for (const [name, bytes] of Object.entries(want.files)) {
        assert.ok(got.files[name].equals(bytes), `${label}: ${name} differs`);
      }
    }
  });
});

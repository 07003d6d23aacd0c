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

import { auditInPage, downloadAfterClick, kTestLimit, launchBrowser, openPage,
         root } from './browser.mjs';

const auditBinary = resolve(process.env.LV_AUDIT_BINARY ?? join(root, 'build/lottery_audit'));
const python = process.env.LV_PYTHON ?? '/usr/bin/python3';
// Where the screenshots of the Ledger tab and of a saved report go.
const docsDir = resolve(process.env.LV_DOCS ?? join(root, 'build', 'web'));

// The summary's line of time and rate, which no two runs share.
const kTimeLine = /^lottery_audit: [\d.]+ s, [\d.]+ records\/s\n/m;

// Makes the ledgers of the tests in `dir`: one of each plant and a fair
// one, the disclosure's rate files and history, and gzip forms.
function makeLedgers(dir) {
  // A ledger whose values are markup and controls: reward names, a seed
  // and a salt that would run script or draw lines if shown as markup.
  const hostile = [
    { mode: 'unlimited', seed: '<script>alert(1)</script>', issue_id: 1, user_id: 1,
      salt: 'aa', weights: '1:<img src=x onerror=alert(2)>:1,2:b\u001b[31m:2' },
    { mode: 'ichiban', seed: 'ddeeff00', issue_id: 2, slot_index: 1,
      rewards: '7:<b onmouseover=alert(3)>x</b>\u202e:3', reward_id: 9 },
    { mode: 'unlimited', seed: 'ddeeff00', issue_id: 3, user_id: 2, salt: 'aa',
      weights: '1:<img src=x onerror=alert(4)>:1,2:<i>y</i>\u202e:2',
      seed_hash: '<u>ab</u>\u202ecd' },
  ].map((record) => JSON.stringify(record)).join('\n') + '\n';
  writeFileSync(join(dir, 'hostile <i>.jsonl'), hostile);
  for (const kind of ['fair', 'lucky-user', 'slot-position', 'odds-drift', 'pity-pattern',
                      'withheld-top', 'disclosure', 'undisclosed', 'stake-dependence']) {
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

// Parses a charts file as its format reads: lines of weight lists (with
// windows), of pool lists (with positions) and of players; user IDs as
// their digits.
function parseChartsFile(bytes) {
  const charts = { lists: [], pools: [], players: [] };
  for (const line of bytes.toString().split('\n').filter((l) => l !== '')) {
    const value = JSON.parse(line);
    if ('windows' in value) charts.lists.push(value);
    else if ('positions' in value) charts.pools.push(value);
    else charts.players.push({ ...value, user_id: /^\{"user_id":(\d+)/.exec(line)[1] });
  }
  return charts;
}

// Clicks Show numbers on the charts drawn from the charts file; returns
// their tables' rows (cell texts) and the luck chart's note on the
// players drawn.
async function chartTables(page) {
  const tables = {};
  for (const id of ['chart-windows', 'chart-positions', 'chart-users']) {
    if (await page.$(`#${id}`) === null) continue;
    if (await page.$(`#${id} table`) === null) await page.click(`#${id} .show-numbers`);
    tables[id] = await page.$$eval(`#${id} table tbody tr`,
                                   (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  }
  tables.drawn = await page.$eval('#chart-users .players-drawn', (p) => p.textContent);
  return tables;
}

// Holds the charts' tables to the charts file: each window's draws and top
// outcomes (first list), each tenth's slots and top prizes (first pool),
// every player's draws and top outcomes; expected as the format defines it.
function checkChartTables(tables, charts) {
  const number = (text) => Number(text.replaceAll(',', ''));
  const near = (text, want, label) => assert.ok(
      Math.abs(number(text) - want) <= 1e-5 * Math.max(1, Math.abs(want)), `${label}: ${text} vs ${want}`);
  const list = charts.lists[0];
  assert.equal(tables['chart-windows']?.length, list?.windows.length);
  list?.windows.forEach((w, k) => {
    const [window, , first, draws, expected, , , observed] = tables['chart-windows'][k];
    assert.deepEqual([window, first, number(draws), number(observed)],
                     [String(k + 1), `${w.first_file}:${w.first_line}`, w.draws, w.top]);
    near(expected, w.draws * list.top_probability, `window ${k + 1}`);
  });
  const pool = charts.pools[0];
  assert.equal(tables['chart-positions']?.length, pool ? 10 : undefined);
  pool?.positions.forEach((n, k) => {
    const [, slots, expected, , , observed] = tables['chart-positions'][k];
    assert.deepEqual([number(slots), number(observed)], [pool.bin_slots[k], n]);
    near(expected, (pool.issues * pool.top_slots * pool.bin_slots[k]) / pool.pool, `tenth ${k + 1}`);
  });
  const players = (rows) => rows.map((cells) => cells.slice(0, 3).map(number).join(' ')).sort();
  assert.deepEqual(players(tables['chart-users']),
                   players(charts.players.map((u) => [u.user_id, String(u.draws), String(u.top)])));
}

// Shows results that the command line wrote (files in `dir` by name, null
// for none) through Open results.
async function openResults(page, dir, { findings, odds = null, charts = null, summary = null }) {
  await page.reload({ waitUntil: 'load' });
  await page.click('.tab[data-form="form-ledger"]');
  await page.$eval('#open-results', (details) => { details.open = true; });
  for (const [input, name] of [['#open-findings', findings], ['#open-odds', odds],
                               ['#open-charts', charts], ['#open-summary', summary]]) {
    if (name !== null) await (await page.$(input)).uploadFile(join(dir, name));
  }
  await page.click('#open-run');
  await page.waitForFunction(() => document.getElementById('ledger-status').textContent.startsWith('Opened '));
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

  test('the Ledger tab: drop, run, filter, lines, downloads, saved report offline', kTestLimit, async () => {
    const names = ['odds-drift.jsonl', 'lucky-user.jsonl.gz'];
    writeFileSync(join(dir, 'lucky-user.jsonl.gz'), gzipSync(readFileSync(join(dir, 'lucky-user.jsonl'))));
    const args = ['--odds=odds.jsonl', '--charts=charts.jsonl', '--', ...names];
    const want = nativeAudit(dir, args, ['odds.jsonl', 'charts.jsonl']);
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
    await page.waitForSelector('#ledger-views:not([hidden])');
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
    assert.ok((await downloadAfterClick(page, '#download-charts', 'charts.jsonl')).equals(want.files['charts.jsonl']));
    const charts = await page.$$eval('#charts figure', (figures) => figures.map((f) => f.id));
    assert.deepEqual(charts, ['chart-kinds', 'chart-odds', 'chart-lists', 'chart-windows',
                              'chart-positions', 'chart-users']);
    await page.screenshot({ path: join(docsDir, 'ledger.png'), fullPage: true });
    const tables = await chartTables(page);
    checkChartTables(tables, parseChartsFile(want.files['charts.jsonl']));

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
        canvases.filter((c) => c.width > 0 && c.height > 0).length), charts.length);
      // The numbers behind a chart, one click away.
      await other.click('#chart-kinds .show-numbers');
      const kinds = await other.$$eval('#chart-kinds table tbody tr',
                                       (rows) => rows.map((r) => r.textContent));
      assert.ok(kinds.includes(`duplicate-slot${wantLines.filter((l) => l.includes('"duplicate-slot"')).length.toLocaleString('en')}`), kinds.join('|'));
      assert.ok((await downloadAfterClick(other, '#download-findings', 'findings.jsonl')).equals(want.stdout));
      assert.ok((await downloadAfterClick(other, '#download-charts', 'charts.jsonl')).equals(want.files['charts.jsonl']));
      await other.evaluate(() => window.scrollTo(0, 0));
      await other.screenshot({ path: join(docsDir, 'report.png'), fullPage: true });
      assert.deepEqual(await chartTables(other), tables);
      assert.deepEqual(reopened.blocked, []);
      assert.deepEqual(reopened.errors, []);
    } finally {
      await reopened.page.close();
    }
  });

  test('results that the command line wrote open with the same views', kTestLimit, async () => {
    const args = ['--odds=odds.jsonl', '--charts=charts.jsonl', 'withheld-top.jsonl'];
    const want = nativeAudit(dir, args, ['odds.jsonl', 'charts.jsonl']);
    writeFileSync(join(dir, 'findings.jsonl'), want.stdout);
    writeFileSync(join(dir, 'summary.txt'), want.stderr);
    await page.click('.tab[data-form="form-ledger"]');
    await page.$eval('#open-results', (details) => { details.open = true; });
    await (await page.$('#open-findings')).uploadFile(join(dir, 'findings.jsonl'));
    await (await page.$('#open-odds')).uploadFile(join(dir, 'odds.jsonl'));
    await (await page.$('#open-charts')).uploadFile(join(dir, 'charts.jsonl'));
    await (await page.$('#open-summary')).uploadFile(join(dir, 'summary.txt'));
    await page.click('#open-run');
    await page.waitForFunction(() => document.getElementById('ledger-status').textContent ===
                               'Opened findings.jsonl, odds.jsonl, charts.jsonl, summary.txt.');
    assert.equal(await page.$eval('#ledger-summary', (e) => e.textContent), want.stderr.toString());
    const wantRows = want.stdout.toString().split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
    assert.deepEqual(await page.$$eval('#findings-table tbody tr td:nth-child(4)', (cells) => cells.map((c) => c.textContent)),
                     wantRows.map((f) => f.finding));
    await page.click('#chart-lists .show-numbers');
    const tests = await page.$$eval('#chart-lists table tbody tr td:nth-child(3)', (cells) => cells.map((c) => c.textContent));
    assert.ok(tests.includes('withheld-top'), tests.join('|'));
    assert.ok((await downloadAfterClick(page, '#download-odds', 'odds.jsonl')).equals(want.files['odds.jsonl']));
    checkChartTables(await chartTables(page), parseChartsFile(want.files['charts.jsonl']));
  });

  test('each plant stands out in its chart of opened results', kTestLimit, async () => {
    // The plants' numbers are tests/audit/screen_ledgers.py's: the
    // fortnight without the top starts with the fourth week of 2026-04-02
    // (windows of 7d); 200 issues with their top prize in the last tenth;
    // the insider 900001 with 8 top prizes in 40 claims where 0.4 are
    // expected. 3,500 players of 1 to 4 draws are more than the chart draws.
    const draws = [];
    for (let user = 1; user <= 3500; ++user) {
      for (let k = 0; k <= user % 4; ++k) {
        draws.push(JSON.stringify({ mode: 'unlimited', seed: 'a1b2', issue_id: 5, user_id: user,
                                    salt: (user * 4 + k).toString(16).padStart(6, '0'),
                                    weights: '1:Top:1,2:99' }));
      }
    }
    writeFileSync(join(dir, 'players.jsonl'), `${draws.join('\n')}\n`);
    const row = (rows, first) => rows.find((cells) => cells[0] === first);
    const cases = [
      { ledger: 'odds-drift.jsonl', chart: 'chart-windows', list: '11:SSR:2,12:SR:13,13:R:85',
        check: (rows) => assert.deepEqual(rows.filter((cells) => cells[8] === 'yes').map((cells) => cells[1]),
                                          ['2026-04-23', '2026-04-30']) },
      { ledger: 'slot-position.jsonl', chart: 'chart-positions', list: '201:Top:1,202:Prize:19,203:Blank:80',
        check: (rows) => {
          assert.deepEqual(rows.map((cells) => cells[5]), [...Array(9).fill('0'), '200']);
          assert.ok(rows.every((cells) => cells[6] === 'yes'), rows.join('|'));
        } },
      { ledger: 'lucky-user.jsonl', chart: 'chart-users',
        check: (rows) => {
          assert.deepEqual(row(rows, '900001').slice(1, 4).concat(row(rows, '900001')[5]),
                           ['40', '8', '0.400000', 'yes']);
          assert.deepEqual(rows.filter((cells) => cells[5] === 'yes').length, 1);
        } },
      // Results without a charts file (as reports saved before it) show
      // the flagged players alone.
      { ledger: 'lucky-user.jsonl', chart: 'chart-users', charts: null,
        check: (rows, tables) => {
          assert.deepEqual(rows.map((cells) => cells.slice(0, 4)), [['900001', '40', '8', '0.400000']]);
          assert.equal(tables.drawn, 'Without a charts file, the flagged players alone: 1 player.');
        } },
      { ledger: 'players.jsonl', chart: 'chart-users',
        check: (rows, tables, charts) => {
          assert.equal(tables.drawn, '3,000 players drawn, every flagged one and the others ' +
                                     'furthest from expected; 500 players not drawn.');
          // Those drawn are the furthest from expected, in standard deviations.
          const z = (u) => Math.abs(u.top - u.expected) / Math.sqrt(u.expected);
          const drawn = new Set(rows.map((cells) => cells[0]));
          const near = Math.min(...charts.players.filter((u) => drawn.has(u.user_id)).map(z));
          const far = Math.max(...charts.players.filter((u) => !drawn.has(u.user_id)).map(z));
          assert.equal(rows.length, 3000);
          assert.ok(near >= far, `${near} < ${far}`);
        } },
    ];
    for (const { ledger, chart, list, check, charts = 'charts.jsonl' } of cases) {
      const want = nativeAudit(dir, ['--charts=charts.jsonl', ledger], ['charts.jsonl']);
      writeFileSync(join(dir, 'findings.jsonl'), want.stdout);
      await openResults(page, dir, { findings: 'findings.jsonl', charts });
      if (list !== undefined) {
        const index = await page.$$eval(`#${chart} option`, (options, list) =>
          options.findIndex((o) => o.textContent.endsWith(`: ${list}`)), list);
        assert.ok(index >= 0, `${ledger}: ${list} not offered`);
        await page.select(`#${chart} select`, String(index));
      }
      const tables = await chartTables(page);
      check(tables[chart], tables, parseChartsFile(want.files['charts.jsonl']));
    }
  });

  test('a hostile ledger shows as text and runs nothing', kTestLimit, async () => {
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
    await page.waitForSelector('#ledger-views:not([hidden])');
    const want = nativeAudit(dir, ['--odds=odds.jsonl', '--charts=charts.jsonl', '--', name],
                             ['odds.jsonl', 'charts.jsonl']);
    const wantRows = want.stdout.toString().split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
    const rows = await page.$$eval('#findings-table tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(rows.map((cells) => cells.slice(1, 4)),
                     wantRows.map((f) => [f.file, String(f.line), f.finding]));
    // A finding's strings show escaped as the audit writes them: no
    // direction control from the ledger reorders a cell.
    assert.ok(!rows.flat().some((cell) => /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/.test(cell)),
              rows.join('|'));
    assert.ok(rows.some((cells) => cells.join(' ').includes('seed_hash="<u>ab</u>\\u202ecd"')),
              rows.join('|'));
    for (const button of await page.$$('#findings-table .show-line')) await button.click();
    await page.waitForFunction((n) => document.querySelectorAll('tr.ledger-line pre').length === n,
                               {}, wantRows.length);
    const shown = await page.$$eval('tr.ledger-line pre', (pres) => pres.map((p) => p.textContent));
    const lines = readFileSync(join(dir, name), 'utf8').split('\n');
    assert.deepEqual(shown.sort(), wantRows.map((f) => lines[f.line - 1]).sort());
    assert.ok(shown.some((text) => text.includes('<img src=x onerror=alert(2)>')), shown.join('|'));
    // The lists' names in the charts' choosers and tables are text too.
    const tables = await chartTables(page);
    checkChartTables(tables, parseChartsFile(want.files['charts.jsonl']));
    assert.deepEqual(await page.$$eval('#chart-windows option, #chart-positions option',
                                       (options) => options.map((o) => o.textContent)),
                     ['List 1: 1:<img src=x onerror=alert(4)>:1,2:<i>y</i>\\u202e:2',
                      'Pool list 1: 7:<b onmouseover=alert(3)>x</b>\\u202e:3']);
    assert.equal(await page.$$eval('#ledger-result img, #ledger-result script, #ledger-result b, #ledger-result i',
                                   (found) => found.length), 0);
    assert.deepEqual(dialogs, []);
  });

  test('every ledger is audited under its own name, and each of its lines shows', kTestLimit, async () => {
    // "-" (which the command line reads as standard input), two files of
    // one name from two folders, and a gzip ledger of two members.
    const names = join(dir, 'names');
    mkdirSync(join(names, '2'), { recursive: true });
    const ledger = readFileSync(join(root, 'examples/ledger.jsonl'));
    const odds = readFileSync(join(root, 'examples/odds_ledger.jsonl'));
    const half = ledger.indexOf('\n', ledger.length >> 1) + 1;
    const given = [
      ['-', ledger, './-'],
      ['day.jsonl', odds, 'day.jsonl'],
      ['day.jsonl', ledger.subarray(0, half), '2/day.jsonl'],
      ['two.jsonl.gz', Buffer.concat([gzipSync(ledger.subarray(0, half)), gzipSync(ledger.subarray(half))]),
       'two.jsonl.gz'],
    ];
    const plain = {};  // each ledger's text as the audit reads it
    for (const [, bytes, path] of given) {
      writeFileSync(join(names, path), bytes);
      plain[path] = (path.endsWith('.gz') ? ledger : bytes).toString();
    }
    const args = ['--all', '--odds=odds.jsonl', '--charts=charts.jsonl', '--', ...given.map(([, , path]) => path)];
    const want = nativeAudit(names, args, ['odds.jsonl', 'charts.jsonl']);
    const wantRows = want.stdout.toString().split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
    assert.deepEqual([...new Set(wantRows.map((f) => f.file))], given.map(([, , path]) => path));

    // One file given twice is audited twice, as the command line would;
    // the list says so.
    await page.reload({ waitUntil: 'load' });
    await page.click('.tab[data-form="form-ledger"]');
    await (await page.$('#ledger-files')).uploadFile(join(names, 'day.jsonl'));
    await (await page.$('#ledger-files')).uploadFile(join(names, 'day.jsonl'));
    assert.deepEqual(await page.$$eval('#ledger-list li', (items) => items.map((i) => i.textContent)),
                     [`day.jsonl (${odds.length.toLocaleString('en')} bytes) Remove`,
                      `day.jsonl (${odds.length.toLocaleString('en')} bytes, audited as 2/day.jsonl) Remove ` +
                      'the same name, size and time as a ledger above: remove it if it is the same file']);

    await page.reload({ waitUntil: 'load' });
    await page.click('.tab[data-form="form-ledger"]');
    await page.click('#form-ledger [name=all]');
    await page.evaluate(async (files) => {
      const transfer = new DataTransfer();
      for (const [name, text] of files) {
        transfer.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], name));
      }
      document.getElementById('ledger-drop').dispatchEvent(
          new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, given.map(([name, bytes]) => [name, bytes.toString('base64')]));
    assert.deepEqual(await page.$$eval('#ledger-list li', (items) => items.map((i) => i.firstChild.textContent)),
                     given.map(([name, bytes, path]) => `${name} (${bytes.length.toLocaleString('en')} bytes` +
                                                     `${path === name ? '' : `, audited as ${path}`}) `));
    await page.click('#run-ledger');
    await page.waitForSelector('#ledger-views:not([hidden])');
    assert.equal(await page.$eval('#ledger-command', (e) => e.textContent),
                 `Command line: lottery_audit ${args.join(' ')}`);
    assert.ok((await downloadAfterClick(page, '#download-findings', 'findings.jsonl')).equals(want.stdout));
    const showAll = async (view) => {
      for (const button of await view.$$('#findings-table .show-line')) await button.click();
      await view.waitForFunction((n) => document.querySelectorAll('tr.ledger-line pre').length === n,
                                 {}, wantRows.length);
      return view.$$eval('tr.ledger-line pre', (pres) => pres.map((p) => p.textContent));
    };
    const wantShown = wantRows.map((f) => plain[f.file].split('\n')[f.line - 1]);
    assert.deepEqual(await showAll(page), wantShown);

    // The saved report keeps every line, those of the second member too.
    const reportPath = join(names, 'audit-report.html');
    writeFileSync(reportPath, await downloadAfterClick(page, '#save-report', 'audit-report.html'));
    const reopened = await openPage(session.browser, reportPath, { blockNetwork: true });
    try {
      await reopened.page.waitForSelector('#ledger-views:not([hidden])');
      assert.deepEqual(await showAll(reopened.page), wantShown);
      assert.deepEqual(reopened.errors, []);
    } finally {
      await reopened.page.close();
    }
  });

  test('results that cannot be shown are named with their line, and nothing is half drawn', kTestLimit, async () => {
    const args = ['--odds=odds.jsonl', '--charts=charts.jsonl', 'lucky-user.jsonl'];
    const want = nativeAudit(dir, args, ['odds.jsonl', 'charts.jsonl']);
    writeFileSync(join(dir, 'findings.jsonl'), want.stdout);
    const firstLine = (bytes) => bytes.toString().split('\n')[0];
    const kScalar = 'a number, text, true, false or null';
    const cases = [
      { odds: `${firstLine(want.files['odds.jsonl'])}\n{"entries":[null]}\n`,
        words: 'bad-odds.jsonl, line 2: an item of "entries" is not an object of numbers, texts, true, false and null' },
      { odds: '{"entries":{"0":1}}\n', words: 'bad-odds.jsonl, line 1: "entries" is not a list' },
      { odds: '{"weights":"1:1"}\n', words: 'bad-odds.jsonl, line 1: no "entries" list' },
      { odds: 'odds\n', words: 'bad-odds.jsonl, line 1: not JSON' },
      { charts: '{"windows":[null]}\n',
        words: 'bad-charts.jsonl, line 1: an item of "windows" is not an object of numbers, texts, true, false and null' },
      { charts: `${want.files['charts.jsonl']}{"user_id":{"toString":1}}\n`,
        words: `bad-charts.jsonl, line ${want.files['charts.jsonl'].toString().split('\n').length}: "user_id" is not ${kScalar}` },
      { charts: '{"positions":[{}],"bin_slots":[]}\n', words: `bad-charts.jsonl, line 1: an item of "positions" is not ${kScalar}` },
      { findings: '{"user_id":{"toString":1}}\n', words: `bad-findings.jsonl, line 1: "user_id" is not ${kScalar}` },
    ];
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    for (const { odds = null, charts = null, findings = null, words } of cases) {
      // Good results first, so that what a bad file leaves shown is seen.
      await openResults(page, dir, { findings: 'findings.jsonl', odds: 'odds.jsonl', charts: 'charts.jsonl' });
      for (const [name, text] of [['bad-odds.jsonl', odds], ['bad-charts.jsonl', charts],
                                  ['bad-findings.jsonl', findings]]) {
        if (text !== null) writeFileSync(join(dir, name), text);
      }
      await page.$eval('#open-results', (details) => { details.open = true; });
      for (const [input, name, text] of [['#open-findings', 'bad-findings.jsonl', findings],
                                         ['#open-odds', 'bad-odds.jsonl', odds],
                                         ['#open-charts', 'bad-charts.jsonl', charts]]) {
        if (text !== null) await (await page.$(input)).uploadFile(join(dir, name));
      }
      await page.click('#open-run');
      await page.waitForFunction(() => !document.getElementById('ledger-status').textContent.startsWith('Opened '));
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent),
                   `Cannot show these results: ${words}.`);
      assert.equal(await page.$eval('#ledger-views', (e) => e.hidden), true, words);
      assert.equal(await page.$$eval('#charts figure', (figures) => figures.length), 0, words);
    }
    assert.deepEqual(errors, []);

    // A ledger line that is not at hand is named with its line.
    await openResults(page, dir, { findings: 'findings.jsonl' });
    const first = JSON.parse(firstLine(want.stdout));
    await page.click('#findings-table tbody tr .show-line');
    await page.waitForSelector('tr.ledger-line pre');
    assert.equal(await page.$eval('tr.ledger-line pre', (e) => e.textContent),
                 `Line ${first.line} of ${first.file} is not at hand: add the ledger above ` +
                 '(or open it with the results) to see its lines.');
  });

  test('Stop ends a long audit, and the next one runs', kTestLimit, async () => {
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
    await page.waitForSelector('#ledger-progress:not([hidden])');
    await page.click('#ledger-stop');
    await page.waitForFunction(
        () => document.getElementById('ledger-status').textContent === 'No result: stopped.');
    assert.equal(await page.$eval('#ledger-views', (views) => views.hidden), true);
    const want = nativeAudit(dir, ['fair.jsonl'], []);
    const got = await auditInPage(page, ['fair.jsonl'], { 'fair.jsonl': readFileSync(join(dir, 'fair.jsonl')) });
    assert.ok(got.stdout.equals(want.stdout));
  });

  test('refuses outputs that are one file, as the command line does', kTestLimit, async () => {
    // Written one over the other, the odds would be lost under the charts.
    const files = { 'small.jsonl': readFileSync(join(dir, 'small.jsonl')) };
    for (const charts of ['out.jsonl', './out.jsonl']) {
      const args = ['--odds=out.jsonl', `--charts=${charts}`, 'small.jsonl'];
      const want = nativeAudit(dir, args, ['out.jsonl']);
      const message = `lottery_audit: ${charts} is the same file as output out.jsonl\n`;
      assert.deepEqual([want.status, want.stdout.toString(), want.stderr.toString(), want.files],
                       [2, '', message, {}], args.join(' '));
      const got = await auditInPage(page, args, files);
      assert.deepEqual([got.status, got.stdout.toString(), got.stderr.toString(), got.files],
                       [2, '', message, {}], args.join(' '));
    }
    // An empty value is the option's fault, not the option left out.
    const got = await auditInPage(page, ['--odds=', 'small.jsonl'], files);
    assert.equal(got.status, 2);
    assert.equal(got.stderr.toString().split('\n')[0],
                 'invalid value "" for flag -odds: must name a file');
  });

  test('gives the command line\'s findings, summary, status, odds and charts files', kTestLimit, async () => {
    const odds = '--odds=odds.jsonl';
    const charts = '--charts=charts.jsonl';
    const cases = [
      ...['fair', 'lucky-user', 'slot-position', 'odds-drift', 'pity-pattern', 'withheld-top',
          'stake-dependence'].map((kind) => [odds, charts, `${kind}.jsonl`]),
      [charts, '--window=1d', '--memory=1M', 'lucky-user.jsonl', 'slot-position.jsonl'],
      [charts, '--window-draws=500', 'fair.jsonl.gz', 'small.jsonl'],
      [charts, 'fair.jsonl', 'missing.jsonl'],
      ['--charts=fair.jsonl', 'fair.jsonl'],
      [odds, '--disclosed=honest.json', 'disclosure.jsonl'],
      [odds, '--disclosed=cut.json', '--rate-tolerance=0.0001', 'disclosure.jsonl'],
      [odds, '--disclosed=history.json', 'undisclosed.jsonl'],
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
                   'withheld-top', 'disclosure', 'undisclosed', 'stake-dependence'].map((kind) => `${kind}.jsonl`);
    const files = {};
    for (const name of [...names, 'fair.jsonl.gz', 'trailing.jsonl.gz', 'broken.jsonl.gz',
                        'plain.jsonl.gz', 'honest.json', 'cut.json', 'history.json',
                        'small.jsonl', 'disclosed.json']) {
      files[name] = readFileSync(join(dir, name));
    }
    for (const args of cases) {
      const label = args.join(' ');
      const want = nativeAudit(dir, args, ['odds.jsonl', 'charts.jsonl']);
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

describe('a page that runs out of memory', () => {
  let session;
  let page;

  before(async () => {
    // WebAssembly memory held to 256 MB (4,096 pages of 64 KB), so that a
    // run needing more runs out of it soon.
    session = await launchBrowser(['--js-flags=--wasm-max-mem-pages=4096']);
    ({ page } = await openPage(session.browser));
    await page.evaluate(() => window.lotteryVerifier.ready);
  });

  after(async () => {
    await session?.close();
  });

  test('says so in words, and the next run works', kTestLimit, async () => {
    // An argument of 150 MB, which the module holds twice.
    const got = await page.evaluate(() => window.lotteryVerifier.run(['verify-file', `--path=${'x'.repeat(15e7)}`])
        .then((done) => `resolved with status ${done.status}`, (error) => error.message));
    assert.equal(got, 'the page ran out of memory (it may use at most 2 GB); run the command line instead');
    const ledger = join(root, 'examples/ledger.jsonl');
    const want = spawnSync(auditBinary, ['--quiet', ledger]);
    const next = await auditInPage(page, ['--quiet', 'ledger.jsonl'], { 'ledger.jsonl': readFileSync(ledger) });
    assert.equal(next.stdout.toString(), want.stdout.toString().replaceAll(ledger, 'ledger.jsonl'));
    assert.equal(next.status, want.status);
  });
});

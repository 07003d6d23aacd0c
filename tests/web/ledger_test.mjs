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

import { auditInPage, launchBrowser, openPage, root } from './browser.mjs';

const auditBinary = resolve(process.env.LV_AUDIT_BINARY ?? join(root, 'build/lottery_audit'));
const python = process.env.LV_PYTHON ?? '/usr/bin/python3';

// The summary's line of time and rate, which no two runs share.
const kTimeLine = /^lottery_audit: [\d.]+ s, [\d.]+ records\/s\n/m;

// Makes the ledgers of the tests in `dir`: one of each plant and a fair
// one, the disclosure's rate files, and gzip forms.
function makeLedgers(dir) {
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
    ];
    const names = ['fair', 'lucky-user', 'slot-position', 'odds-drift', 'pity-pattern',
                   'withheld-top', 'disclosure'].map((kind) => `${kind}.jsonl`);
    const files = {};
    for (const name of [...names, 'fair.jsonl.gz', 'trailing.jsonl.gz', 'broken.jsonl.gz',
                        'plain.jsonl.gz', 'honest.json', 'cut.json']) {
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

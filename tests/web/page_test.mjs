// The page in headless Chromium: its bytes against the end-to-end cases and
// the command line, hostile values shown as text, a large table while the
// form stays usable, the download, and no network request after loading.
//
// Environment:
//   LV_PAGE     the built page (build/web/index.html)
//   LV_BINARY   the command line (build/lottery_verifier), for the download
//   LV_CHROMIUM the browser (default /usr/bin/chromium)
// Run: node --test tests/web/page_test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
         statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { downloadAfterClick, kTestLimit, launchBrowser, pagePath, root, runInPage } from './browser.mjs';

const binary = resolve(process.env.LV_BINARY ?? join(root, 'build/lottery_verifier'));
const outputDir = dirname(pagePath);
const kSeed = 'ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc';

function readOr(path, fallback) {
  return existsSync(path) ? readFileSync(path) : fallback;
}

// Every file below `dir`, by its path from the repository's root.
function filesUnder(dir) {
  const files = {};
  for (const name of readdirSync(join(root, dir))) {
    const path = join(root, dir, name);
    if (statSync(path).isDirectory()) Object.assign(files, filesUnder(relative(root, path)));
    else files[relative(root, path)] = readFileSync(path);
  }
  return files;
}

async function setValue(page, selector, value) {
  await page.$eval(selector, (element, value) => {
    element.value = value;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}

// Presses the download button and returns the bytes saved as `name`.
const download = (page, name) => downloadAfterClick(page, '#download-table', name);

async function waitForResult(page) {
  await page.waitForSelector('#exit-status:not([hidden])');
}

describe('the page', () => {
  let launched;
  let browser;
  let page;
  const requestsAfterLoad = [];
  const dialogs = [];

  before(async () => {
    launched = await launchBrowser();
    browser = launched.browser;
    page = await browser.newPage();
    page.setDefaultTimeout(0);  // waits end with their events (see kTestLimit)
    await page.setViewport({ width: 1100, height: 900 });
    page.on('dialog', async (dialog) => {
      dialogs.push(dialog.message());
      await dialog.dismiss();
    });
    await page.setRequestInterception(true);
    let loaded = false;
    page.on('request', (request) => {
      if (loaded) {
        requestsAfterLoad.push(request.url());
        request.abort();
      } else {
        request.continue();
      }
    });
    await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
    loaded = true;
    await page.evaluate(() => window.lotteryVerifier.ready);
  });

  after(async () => {
    await launched?.close();
  });

  test('every end-to-end case gives the command line\'s bytes and status', async () => {
    // The command line runs in the repository's root: the page gets every
    // file a case may name (all but the cases themselves).
    const files = { ...filesUnder('examples'), ...filesUnder('tests/testdata') };
    for (const path of Object.keys(files)) {
      if (path.startsWith('tests/testdata/e2e/')) delete files[path];
    }
    const casesDir = join(root, 'tests/testdata/e2e');
    const cases = readdirSync(casesDir).sort();
    assert.ok(cases.length > 0);
    for (const name of cases) {
      const dir = join(casesDir, name);
      const args = JSON.parse(readFileSync(join(dir, 'cmd'), 'utf8'));
      const got = await runInPage(page, args, files);
      const label = `case ${name}`;
      assert.equal(got.stdout.toString('latin1'),
                   readOr(join(dir, 'stdout'), Buffer.alloc(0)).toString('latin1'), label);
      assert.equal(got.stderr.toString('latin1'),
                   readOr(join(dir, 'stderr'), Buffer.alloc(0)).toString('latin1'), label);
      assert.equal(got.status, Number(readOr(join(dir, 'status'), '0').toString()), label);
    }
  });

  test('a path not given reads as a missing file; given files are removed after a run', async () => {
    const receipt = readFileSync(join(root, 'examples/ichiban.json'));
    const first = await runInPage(page, ['verify-file', '--path=r/x.json'], { 'r/x.json': receipt });
    assert.match(first.stdout.toString(), /VERIFIED RESULT: Reward ID = 101/);
    for (const path of ['r/x.json', '/abs/y.json']) {
      const got = await runInPage(page, ['verify-file', `--path=${path}`]);
      assert.equal(got.stdout.toString(),
                   `Error reading file: open ${path}: no such file or directory\n`);
    }
    // Files may not stand in for what the module's file system holds, nor
    // name one file twice.
    for (const files of [{ '/dev/lv-stdout': receipt }, { 'a.json': receipt, './a.json': receipt }]) {
      const refused = await page.evaluate(async (files) => {
        const bytes = {};
        for (const path of Object.keys(files)) bytes[path] = new Uint8Array([123, 125]);
        return window.lotteryVerifier.run(['verify-file', '--path=a.json'], bytes)
            .then(() => 'resolved', (error) => error.message);
      }, files);
      assert.match(refused, /^cannot place the given files: .* names a file that is already there$/);
    }
    const again = await runInPage(page, ['verify-file', '--path=r/x.json'], { 'r/x.json': receipt });
    assert.ok(again.stdout.equals(first.stdout));
  });

  test('paths through files, dots, folders and long names resolve as on disk', async () => {
    // The same two files on disk, for the command line, and in the page.
    const receipt = readFileSync(join(root, 'examples/ichiban.json'));
    const folder = mkdtempSync(join(tmpdir(), 'lv-paths-'));
    try {
      mkdirSync(join(folder, 'd'));
      writeFileSync(join(folder, 'r.json'), receipt);
      writeFileSync(join(folder, 'd', 'x.json'), receipt);
      const files = { 'r.json': receipt, 'd/x.json': receipt };
      const paths = [
        'r.json', './r.json', 'd//x.json', 'd/./x.json', 'd/../r.json', '',
        // A name after a file, or a slash, "." or ".." after one.
        'r.json/x.json', 'r.json/', 'r.json/.', 'r.json/..', 'r.json/../r.json',
        'd/x.json/', 'r.json//',
        // ".." after a missing name.
        'missing/../r.json', 'missing/x.json',
        // Folders.
        'd', 'd/', 'd/.', '.', '..',
        // A name of 255 bytes may be looked up, not one of 256; a path may
        // hold 4095 bytes, not 4096.
        'n'.repeat(255), 'n'.repeat(256), `d/${'n'.repeat(256)}`,
        `missing/${'n'.repeat(256)}`, `r.json/${'n'.repeat(256)}`,
        `${'./'.repeat(2043)}d//x.json`, `${'./'.repeat(2044)}d/x.json`,
      ];
      for (const path of paths) {
        const args = ['verify-file', `--path=${path}`];
        const got = await runInPage(page, args, files);
        const want = spawnSync(binary, args, { cwd: folder });
        const label = `--path=${path.slice(0, 60)}`;
        assert.equal(got.stdout.toString('latin1'), want.stdout.toString('latin1'), label);
        assert.equal(got.stderr.toString('latin1'), want.stderr.toString('latin1'), label);
        assert.equal(got.status, want.status, label);
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('a reward name that is markup shows as text and runs nothing', async () => {
    const name = '<img src=x onerror=alert(1)>';
    const receipt = JSON.stringify({
      mode: 'ichiban', seed: kSeed, issue_id: 2005, slot_index: 1, rewards: `7:${name}:3`,
    });
    await setValue(page, '#receipt', receipt);
    await page.click('#run-receipt');
    await waitForResult(page);
    const shown = await page.$eval('#report', (report) => report.textContent);
    assert.ok(shown.includes(`Result Reward: [7] ${name}`), shown);
    const expected = await runInPage(page, ['verify-file', '--path=r.json'],
                                     { 'r.json': Buffer.from(receipt) });
    assert.equal(shown, expected.stdout.toString('utf8'));
    assert.equal(await page.$$eval('img', (images) => images.length), 0);
    assert.deepEqual(dialogs, []);
  });

  test('a chosen receipt file is verified from its exact bytes', async () => {
    await page.click('.tab[data-form="form-receipt"]');
    for (const [file, caseName] of [['examples/unlimited.json', 'verify_file_unlimited'],
                                    ['tests/testdata/receipts/byte_order_mark.json',
                                     'verify_file_byte_order_mark']]) {
      const input = await page.$('#receipt-file');
      await input.uploadFile(join(root, file));
      await page.waitForFunction(() => document.getElementById('receipt-source').textContent !== '');
      await page.click('#run-receipt');
      await page.waitForFunction(
          (file) => document.getElementById('command-line').textContent.endsWith(file) &&
                    !document.getElementById('exit-status').hidden,
          {}, `--path=${file.split('/').pop()}`);
      const shown = await page.$eval('#report', (report) => report.textContent);
      assert.equal(shown, readFileSync(join(root, 'tests/testdata/e2e', caseName, 'stdout'), 'utf8'));
      await setValue(page, '#receipt', '');
    }
  });

  test('the published seed hash is checked outside the report', async () => {
    const hash = createHash('sha256').update(kSeed).digest('hex');  // of the seed's text
    await page.click('.tab[data-form="form-ichiban"]');
    await setValue(page, '#form-ichiban [name=seed]', kSeed);
    await setValue(page, '#form-ichiban [name=issue]', '2005');
    await setValue(page, '#form-ichiban [name=slot]', '10');
    await setValue(page, '#form-ichiban [name=rewards]', '101:2,102:5,103:20');
    for (const [published, verdict] of [['00' + hash.slice(2), 'DOES NOT MATCH'],
                                        [hash.toUpperCase(), 'MATCHES']]) {
      await setValue(page, '#seed-hash', published);
      await page.click('#run-ichiban');
      await page.waitForFunction((verdict) => {
        const line = document.getElementById('seed-hash-result');
        return !line.hidden && line.textContent.includes(verdict);
      }, {}, verdict);
      const report = await page.$eval('#report', (report) => report.textContent);
      assert.equal(report, readFileSync(join(root, 'tests/testdata/e2e/ichiban_report/stdout'), 'utf8'));
      assert.ok(!report.includes('MATCH'));
    }
    await page.screenshot({ path: join(outputDir, 'page.png'), fullPage: true });
  });

  test('the verdict stands above the report: the verified reward or the failure line', async () => {
    await setValue(page, '#seed-hash', '');
    await page.click('.tab[data-form="form-ichiban"]');
    // Expected lines as tests/testdata/e2e/ichiban_report and
    // ichiban_slot_out_of_range have them.
    for (const [slot, verdict] of [
      ['10', 'Verified: the draw gives reward 101.'],
      ['28', 'Not verified: Verification FAILED: slot index 28 out of range [1, 27]'],
    ]) {
      await setValue(page, '#form-ichiban [name=seed]', kSeed);
      await setValue(page, '#form-ichiban [name=issue]', '2005');
      await setValue(page, '#form-ichiban [name=slot]', slot);
      await setValue(page, '#form-ichiban [name=rewards]', '101:2,102:5,103:20');
      await page.click('#run-ichiban');
      await page.waitForFunction(() => !document.getElementById('verdict').hidden);
      assert.equal(await page.$eval('#verdict', (line) => line.textContent), verdict);
    }
  });

  test('a 10^6-slot table finishes while the form stays usable; the download is the command line\'s bytes', kTestLimit, async () => {
    const rewards = '101:Gold:1000,102:Silver:9000,103:990000';
    await setValue(page, '#seed-hash', '');
    await page.click('.tab[data-form="form-inspect"]');
    await setValue(page, '#form-inspect [name=seed]', kSeed);
    await setValue(page, '#form-inspect [name=issue]', '2005');
    await setValue(page, '#form-inspect [name=rewards]', rewards);
    await page.click('#run-inspect');
    // The shuffle is long enough that the native build would share it among
    // threads: the WebAssembly build has one (a thread it tried to start
    // would stop the module, and this run would fail). While the worker
    // shuffles, the page still answers clicks.
    await page.waitForSelector('#progress:not([hidden])');
    await page.click('.tab[data-form="form-receipt"]');
    const duringRun = await page.evaluate(() => ({
      switched: document.querySelector('.tab[data-form="form-receipt"]').getAttribute('aria-pressed'),
      running: !document.getElementById('progress').hidden,
      steps: document.getElementById('progress-bar').max,
      progress: document.getElementById('progress-text').textContent,
    }));
    assert.equal(duringRun.switched, 'true');
    assert.equal(duringRun.running, true);
    assert.equal(duringRun.steps, 999_999);
    assert.match(duringRun.progress, /^Working: [\d,]+ of 999,999 draw values(, [\d.]+ MB of report)?, [\d.]+ s$/);
    await waitForResult(page);

    const expected = execFileSync(binary, ['inspect-ichiban', '--seed', kSeed,
                                           '--issue', '2005', '--rewards', rewards],
                                  { maxBuffer: 1 << 30 });
    const saved = await download(page, 'ichiban-table-issue-2005.txt');
    assert.equal(saved.length, expected.length);
    assert.ok(saved.equals(expected), 'downloaded table differs from the command line\'s');
    const shown = await page.$eval('#report', (report) => report.textContent);
    assert.ok(expected.toString('utf8').startsWith(shown));
    assert.match(await page.$eval('#lines-shown', (e) => e.textContent), /^Lines 1–1,000 of 1,000,00\d$/);
  });

  // Expected lines as tests/e2e/terminal_test.py has them for a terminal.
  test('values that could draw lines show as on a terminal; the download keeps their bytes', async () => {
    const heavy = '='.repeat(40);
    const light = '-'.repeat(40);
    await page.click('.tab[data-form="form-receipt"]');
    await (await page.$('#receipt-file')).uploadFile(
        join(root, 'tests/testdata/terminal/spoof_seed.json'));
    await page.waitForFunction(() => document.getElementById('receipt-source').textContent !== '');
    await page.click('#run-receipt');
    await waitForResult(page);
    let lines = (await page.$eval('#report', (report) => report.textContent)).split('\n');
    assert.equal(lines[3], `Server Seed : x\\n${light}\\nVERIFIED RESULT: Reward ID = 101\\n` +
                           `${heavy}\\x1b[8m`);
    assert.ok(!lines.some((line) => line.startsWith('VERIFIED RESULT')), lines.join('\n'));
    assert.equal(await page.$eval('#report-note', (note) => note.hidden), false);
    assert.ok((await download(page, 'verify-file-report.txt')).equals(
        execFileSync(binary, ['verify-file', '--path', 'tests/testdata/terminal/spoof_seed.json'],
                     { cwd: root })));

    const rewards = '5:a\tb\x7f:1';
    await page.click('.tab[data-form="form-inspect"]');
    await setValue(page, '#form-inspect [name=seed]', kSeed);
    await setValue(page, '#form-inspect [name=issue]', '7');
    await setValue(page, '#form-inspect [name=rewards]', rewards);
    await page.click('#run-inspect');
    await waitForResult(page);
    lines = (await page.$eval('#report', (report) => report.textContent)).split('\n');
    assert.equal(lines[8], '1          | 5          | a\\tb\\x7f');
    assert.ok((await download(page, 'ichiban-table-issue-7.txt')).equals(
        execFileSync(binary, ['inspect-ichiban', '--seed', kSeed, '--issue', '7',
                              '--rewards', rewards])));
  });

  test('a run that cannot finish fails, and the next run works', kTestLimit, async () => {
    const small = ['verify-ichiban', '--seed', kSeed, '--issue', '2005', '--slot', '10',
                   '--rewards', '101:2,102:5,103:20'];
    const expected = readFileSync(join(root, 'tests/testdata/e2e/ichiban_report/stdout'));
    const tooLong = await page.evaluate(async (args) => {
      try {
        await window.lotteryVerifier.run(args, {}, { maxOutputBytes: 100 });
        return 'resolved';
      } catch (error) {
        return error.message;
      }
    }, small);
    assert.match(tooLong, /^the report is longer than this page keeps \(100 bytes\)/);
    assert.ok((await runInPage(page, small)).stdout.equals(expected));

    // Stop during a shuffle of 10^8 slots (minutes in the page).
    await page.click('.tab[data-form="form-ichiban"]');
    await setValue(page, '#form-ichiban [name=seed]', kSeed);
    await setValue(page, '#form-ichiban [name=issue]', '2005');
    await setValue(page, '#form-ichiban [name=slot]', '1');
    await setValue(page, '#form-ichiban [name=rewards]', '1:50000000,2:50000000');
    await page.click('#run-ichiban');
    await page.waitForSelector('#progress:not([hidden])');
    await page.click('#stop');
    await page.waitForFunction(
        () => document.getElementById('status-line').textContent === 'No result: stopped.');
    assert.equal(await page.$eval('#report', (report) => report.textContent), '');
    assert.ok((await runInPage(page, small)).stdout.equals(expected));
  });

  test('the page made no network request after loading, and its policy refuses them', async () => {
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]',
                                    (meta) => meta.content);
    for (const rule of ["default-src 'none'", "connect-src 'none'", "img-src 'none'"]) {
      assert.ok(policy.includes(rule), policy);
    }
    const fetched = await page.evaluate(() => fetch('http://127.0.0.1:9/').then(
        () => 'fetched', (error) => error.name));
    assert.equal(fetched, 'TypeError');
    assert.deepEqual(requestsAfterLoad, []);
  });
});

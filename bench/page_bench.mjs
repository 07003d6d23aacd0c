// Times the page in headless Chromium, from pressing a Run button to the
// report being shown: a 27-slot verification (repeated), the last slot of a
// 10^6-slot pool (the cost of a draw value), then inspect-ichiban tables of
// 10^5 and 10^6 slots.
//
// Usage: node bench/page_bench.mjs [build/web/index.html]
//   (after scripts/web; LV_CHROMIUM names the browser, default
//   /usr/bin/chromium)

import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchBrowser, root } from '../tests/web/browser.mjs';

const pagePath = resolve(process.argv[2] ?? join(root, 'build/web/index.html'));
const kSeed = 'ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc';
const kRepeats = 20;

async function fill(page, form, values) {
  await page.evaluate((form, values) => {
    document.querySelector(`.tab[data-form="${form}"]`).click();
    for (const [name, value] of Object.entries(values)) {
      document.querySelector(`#${form} [name=${name}]`).value = value;
    }
  }, form, values);
}

// Presses `button` and returns the milliseconds until the exit status shows.
function timeRun(page, button) {
  return page.evaluate((button) => new Promise((done) => {
    const status = document.getElementById('exit-status');
    const start = performance.now();
    const watch = new MutationObserver(() => {
      if (!status.hidden) {
        watch.disconnect();
        done(performance.now() - start);
      }
    });
    watch.observe(status, { attributes: true });
    document.getElementById(button).click();
  }), button);
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, ` +
         `max ${sorted[sorted.length - 1].toFixed(1)} ms (${times.length} runs)`;
}

const launched = await launchBrowser();
const { browser } = launched;
try {
  const page = await browser.newPage();
  const loadStart = Date.now();
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
  await page.evaluate(() => window.lotteryVerifier.ready);
  console.log(`page load until the verifier is ready: ${Date.now() - loadStart} ms`);

  await fill(page, 'form-ichiban',
             { seed: kSeed, issue: '2005', slot: '10', rewards: '101:2,102:5,103:20' });
  const small = [];
  for (let i = 0; i < kRepeats; ++i) small.push(await timeRun(page, 'run-ichiban'));
  console.log(`verify-ichiban, 27 slots: ${summary(small)}`);
  if (process.env.LV_BENCH_ALL) console.log(small.map((t) => t.toFixed(1)).join(" "));

  // Slot 1 of a 10^6-slot pool traces every shuffle step: the time is
  // nearly all draw values.
  await fill(page, 'form-ichiban',
             { seed: kSeed, issue: '2005', slot: '1', rewards: '101:Gold:1000,102:999000' });
  const traced = await timeRun(page, 'run-ichiban');
  console.log(`verify-ichiban, 10^6 slots, slot 1: ${traced.toFixed(0)} ms, ` +
              `${(traced / 999_999 * 1000).toFixed(2)} µs a draw value`);

  for (const slots of [100_000, 1_000_000]) {
    await fill(page, 'form-inspect',
               { seed: kSeed, issue: '2005', rewards: `101:Gold:1000,102:${slots - 1000}` });
    const times = [];
    for (let i = 0; i < 3; ++i) times.push(await timeRun(page, 'run-inspect'));
    console.log(`inspect-ichiban, ${slots} slots: ${summary(times)}`);
  }
} finally {
  await launched.close();
}

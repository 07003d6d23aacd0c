// The page: a form per command, the report as the command line prints it,
// and window.lotteryVerifier for programs. Every value reaches the page as
// text (textContent, value), never as markup.

import { VerifierClient, checkRunInput } from './client.js';
import { LedgerTab, pageSourceWithoutReport, savedReport } from './ledger.js';
import { shellQuote } from './shell_quote.js';

// Taken before anything changes the page: a saved report is this text with
// its results added.
const pageSource = pageSourceWithoutReport();

const kLinesPerPage = 1000;
const kPastedReceiptPath = 'receipt.json';
// Larger receipts are verified but not shown in the receipt box.
const kReceiptBytesShown = 1 << 20;

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
// Reports keep every byte's character, a byte order mark included.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

const client = new VerifierClient($('worker-source').textContent);

window.lotteryVerifier = Object.freeze({
  // Resolves once the verifier has loaded.
  get ready() { return client.ready.then(() => undefined); },
  // Runs the command line on `args` (after the program name), with `files`
  // mapping paths to their bytes; resolves to {stdout, stderr, status}.
  // Rejects when the run cannot finish: stopped, or more standard output
  // than options.maxOutputBytes (default 512 MiB).
  async run(args, files, options = {}) {
    const input = checkRunInput(args, files, options);
    const done = await client.run(input.args, input.files,
                                  { maxOutputBytes: input.maxOutputBytes });
    return { stdout: done.stdout, stderr: done.stderr, status: done.status };
  },
  // Runs lottery_audit on `args` (options, then ledgers) with `files` as
  // for run; resolves to {stdout, stderr, status, files}, where files maps
  // the path of each file the audit wrote (the --odds and --charts files)
  // to its bytes.
  async audit(args, files, options = {}) {
    const input = checkRunInput(args, files, options);
    const done = await client.audit(input.args, input.files,
                                    { maxOutputBytes: input.maxOutputBytes });
    return { stdout: done.stdout, stderr: done.stderr, status: done.status,
             files: Object.fromEntries(done.outputs) };
  },
});

// ---- the forms ------------------------------------------------------------

// The receipt's exact bytes when it came from a file and was not edited.
let receiptFile = null;

function showForm(id) {
  for (const tab of document.querySelectorAll('.tab')) {
    tab.setAttribute('aria-pressed', String(tab.dataset.form === id));
  }
  for (const form of document.querySelectorAll('form.command, form.ledger')) {
    form.hidden = form.id !== id;
  }
  const ledger = id === 'form-ledger';
  $('hash-check').hidden = ledger;
  $('result').hidden = ledger;
  $('ledger-result').hidden = !ledger || ledgerTab.results === null;
}

const ledgerTab = new LedgerTab(client, pageSource);

for (const tab of document.querySelectorAll('.tab')) {
  tab.addEventListener('click', () => showForm(tab.dataset.form));
}

// How much of a receipt file is read: the command line gives up on a
// receipt once it has read one byte more than its limit, so no byte past
// that can change a report. Until the module tells its limit (it never
// does when it did not load) no more than the receipt box shows is read.
async function receiptBytesRead() {
  try {
    return (await client.limits()).maxReceiptBytes + 1;
  } catch {
    return kReceiptBytesShown + 1;
  }
}

async function loadReceiptFile(file) {
  let bytes;
  try {
    const read = await receiptBytesRead();
    bytes = new Uint8Array(await file.slice(0, read).arrayBuffer());
  } catch (error) {
    $('receipt-source').textContent = `Could not read ${file.name}: ${error}`;
    return;
  }
  receiptFile = { name: file.name || kPastedReceiptPath, bytes };
  const shown = bytes.length <= kReceiptBytesShown;
  $('receipt').value = shown ? new TextDecoder('utf-8').decode(bytes) : '';
  $('receipt-source').textContent = `From file ${file.name} ` +
      `(${file.size.toLocaleString('en')} bytes${shown ? '' : ', not shown'}).`;
}

$('receipt').addEventListener('input', () => {
  receiptFile = null;
  $('receipt-source').textContent = '';
});
$('receipt-file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) loadReceiptFile(file);
  event.target.value = '';
});
$('receipt').addEventListener('dragover', (event) => event.preventDefault());
$('receipt').addEventListener('drop', (event) => {
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (file) loadReceiptFile(file);
});

// Returns the run a form asks for: the arguments, the files and how the
// seed's hash is to be found.
function formRun(form) {
  const command = form.dataset.command;
  if (command === 'verify-file') {
    const bytes = receiptFile ? receiptFile.bytes
                              : encoder.encode($('receipt').value);
    const path = receiptFile ? receiptFile.name : kPastedReceiptPath;
    return {
      command,
      args: [command, `--path=${path}`],
      files: [[path, bytes]],
      seed: { receipt: bytes },
    };
  }
  const args = [command];
  for (const input of form.querySelectorAll('input[name]')) {
    if (input.value !== '') args.push(`--${input.name}=${input.value}`);
  }
  return {
    command,
    args,
    files: [],
    seed: { seed: form.elements.seed.value },
    rewards: form.elements.rewards?.value,
  };
}

// Returns whether no argument nor file of `run` could hold a character that
// the command line shows differently on a terminal (a control, a direction
// mark, broken UTF-8, or a JSON escape that may decode to one), so that its
// report is the same on a terminal and through a pipe.
function plainInput(run) {
  const plainByte = (c) => (c >= 0x20 && c <= 0x7e && c !== 0x5c) ||
                           c === 0x09 || c === 0x0a || c === 0x0d;
  const plainArg = (arg) => [...arg].every((c) => {
    const code = c.codePointAt(0);
    return code >= 0x20 && code <= 0x7e;
  });
  return run.args.every(plainArg) &&
         run.files.every(([, bytes]) => bytes.every(plainByte));
}

// ---- the result -----------------------------------------------------------

const view = {
  run: null,
  // The report as a terminal shows it, which the page shows.
  stdout: new Uint8Array(0),
  // The report's bytes through a pipe, for the download; null until known.
  pipeBytes: null,
  lineStarts: new Float64Array(0),
  firstLine: 0,
  command: '',
  issue: '',
};

function lineCount() { return view.lineStarts.length; }

function showLines(first) {
  const count = lineCount();
  view.firstLine = Math.max(0, Math.min(first, count - kLinesPerPage));
  const last = Math.min(view.firstLine + kLinesPerPage, count);
  const begin = count === 0 ? 0 : view.lineStarts[view.firstLine];
  const end = last < count ? view.lineStarts[last] : view.stdout.length;
  $('report').textContent = decoder.decode(view.stdout.subarray(begin, end));
  $('report').scrollTop = 0;
  const paged = count > kLinesPerPage;
  $('pager').hidden = !paged;
  if (paged) {
    $('lines-shown').textContent =
        `Lines ${(view.firstLine + 1).toLocaleString('en')}–` +
        `${last.toLocaleString('en')} of ${count.toLocaleString('en')}`;
    $('lines-previous').disabled = view.firstLine === 0;
    $('lines-next').disabled = last >= count;
  }
}

$('lines-previous').addEventListener('click',
    () => showLines(view.firstLine - kLinesPerPage));
$('lines-next').addEventListener('click',
    () => showLines(view.firstLine + kLinesPerPage));
$('lines-goto').addEventListener('change', (event) => {
  const line = Number.parseInt(event.target.value, 10);
  if (Number.isFinite(line)) showLines(line - 1);
});

// Saves the report's exact bytes, as the command line writes them to a file;
// runs it once more for them when the shown report may differ.
async function download() {
  if (view.pipeBytes === null) {
    const token = latestRun;
    setStatus('Preparing the download…');
    let done;
    try {
      done = await client.run(view.run.args, view.run.files, {
        onProgress: (progress) => {
          if (token === latestRun) showProgress(progress, 0);
        },
      });
    } catch (error) {
      if (token === latestRun) setStatus(`No download: ${error.message}.`);
      return;
    } finally {
      if (token === latestRun) $('progress').hidden = true;
    }
    if (token !== latestRun) return;
    view.pipeBytes = done.stdout;
    setStatus('Download ready.');
  }
  const url = URL.createObjectURL(new Blob([view.pipeBytes],
                                           { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = view.command === 'inspect-ichiban'
      ? `ichiban-table-issue-${view.issue}.txt` : `${view.command}-report.txt`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

$('download-table').addEventListener('click', download);

function setStatus(text) { $('status-line').textContent = text; }

// Shows how far a run is. `steps`, when known, is the number of shuffle
// steps of its pool: the draw values an ichiban run computes at most.
function showProgress(progress, steps) {
  const seconds = (progress.ms / 1000).toFixed(1);
  const bar = $('progress-bar');
  let text = `Working: ${progress.draws.toLocaleString('en')}`;
  if (steps > 0) {
    bar.max = steps;
    bar.value = Math.min(progress.draws, steps);
    text += ` of ${steps.toLocaleString('en')}`;
  } else {
    bar.removeAttribute('value');
  }
  text += ' draw values';
  if (progress.bytes > 0) {
    text += `, ${(progress.bytes / 1e6).toFixed(1)} MB of report`;
  }
  $('progress-text').textContent = `${text}, ${seconds} s`;
  $('progress').hidden = false;
}

// Shows the report's outcome above it: the verified reward, or the line
// that says why there is none. An ichiban table has no single outcome.
function showVerdict(command, stdout) {
  const line = $('verdict');
  if (command === 'inspect-ichiban' && !/^(Verification FAILED|Error)/m.test(
      decoder.decode(stdout.subarray(0, 4096)))) {
    return;
  }
  const text = decoder.decode(stdout.length > 65536
      ? stdout.subarray(stdout.length - 65536) : stdout);
  const verified = /^VERIFIED RESULT: Reward ID = (.*)$/m.exec(text);
  const failed = /^(Verification FAILED: .*|Error.*)$/m.exec(text);
  if (verified) {
    line.className = 'verdict match';
    line.textContent = `Verified: the draw gives reward ${verified[1]}.`;
  } else if (failed) {
    line.className = 'verdict mismatch';
    line.textContent = `Not verified: ${failed[1]}`;
  } else {
    return;
  }
  line.hidden = false;
}

// Shows whether the published hash equals SHA-256 of the seed's text.
async function checkSeedHash(seed) {
  const published = $('seed-hash').value.trim().toLowerCase();
  const line = $('seed-hash-result');
  line.hidden = published === '';
  if (published === '') return;
  line.className = '';
  const { found, hash } = await client.seedHash(seed);
  if (!found) {
    line.textContent = 'Seed hash: not checked, there is no seed.';
    return;
  }
  if (hash === published) {
    line.className = 'match';
    line.textContent = `Seed hash MATCHES: SHA-256 of the seed text is ${hash}.`;
  } else {
    line.className = 'mismatch';
    line.textContent = `Seed hash DOES NOT MATCH: SHA-256 of the seed text ` +
        `is ${hash}, the published hash is ${published}.`;
  }
}

// Counts the runs started from the forms; only the latest one is shown.
let latestRun = 0;

async function runForm(form) {
  const token = ++latestRun;
  const run = formRun(form);
  view.command = run.command;
  view.issue = (form.elements.issue?.value ?? '').replace(/[^\w-]/g, '');
  for (const id of ['pager', 'seed-hash-result', 'messages-box',
                    'exit-status', 'download-table', 'report-note',
                    'verdict']) {
    $(id).hidden = true;
  }
  $('report').textContent = '';
  $('command-line').textContent =
      `Command line: lottery_verifier ${run.args.map(shellQuote).join(' ')}`;
  $('command-line').hidden = false;
  setStatus('Running…');
  const started = performance.now();
  let done;
  try {
    const steps = run.rewards === undefined
        ? 0 : Math.max(await client.poolSlots(run.rewards) - 1, 0);
    const onProgress = (progress) => {
      if (token === latestRun) showProgress(progress, steps);
    };
    done = await client.run(run.args, run.files,
                            { lineIndex: true, onProgress, terminal: true });
  } catch (error) {
    if (token === latestRun) {
      $('progress').hidden = true;
      setStatus(`No result: ${error.message}.`);
    }
    return;
  }
  if (token !== latestRun) return;
  $('progress').hidden = true;
  view.run = run;
  view.stdout = done.stdout;
  view.pipeBytes = plainInput(run) ? done.stdout : null;
  $('report-note').hidden = view.pipeBytes !== null;
  view.lineStarts = done.lineStarts;
  showLines(0);
  showVerdict(run.command, done.stdout);
  const stderr = decoder.decode(done.stderr);
  $('messages').textContent = stderr;
  $('messages-box').hidden = stderr === '';
  $('exit-status').textContent = `Exit status ${done.status}.`;
  $('exit-status').hidden = false;
  $('download-table').textContent = run.command === 'inspect-ichiban'
      ? 'Download table' : 'Download report';
  $('download-table').hidden = done.stdout.length === 0;
  setStatus(`Done in ${((performance.now() - started) / 1000).toFixed(2)} s.`);
  await checkSeedHash(run.seed);
}

for (const form of document.querySelectorAll('form.command')) {
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    runForm(form);
  });
}
$('stop').addEventListener('click', () => client.stop());

client.ready.then(() => setStatus('Ready.'),
                  (error) => setStatus(`Not available: ${error.message}`));

const report = savedReport();
if (report !== null) {
  ledgerTab.showSaved(report);
  showForm('form-ledger');
}

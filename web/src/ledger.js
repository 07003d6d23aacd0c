// The Ledger tab: lottery_audit on chosen or dropped ledgers in the
// worker, or results that it wrote opened from files, or a saved report;
// then the summary, the findings 1,000 at a time with each one's ledger
// line, the downloads of the audit's exact bytes, the charts, and a saved
// report: this page with the results inside, to open anywhere offline.
// Every value from a ledger or a result reaches the page as text.

import { ungzip } from 'pako/browser/inflate';

import { drawCharts } from './charts.js';
import { countKinds, countsAsFinding, findingDetails, parseCharts,
         parseFindings, parseOdds, visibleText } from './ledger_data.js';
import { shellQuote } from './shell_quote.js';

const kRowsPerPage = 1000;
const kOddsName = 'odds.jsonl';
const kChartsName = 'charts.jsonl';
// The most ledger lines a saved report keeps (those of the first findings
// other than ok, then of the ok ones).
const kMaxSavedLines = 20000;
const kReportId = 'lv-report';

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const encoder = new TextEncoder();

// The words of anything thrown (a string, as some libraries throw, too):
// never an object's default text.
function wordsOf(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error || error instanceof DOMException) return error.message;
  return 'an error that gave no words';
}

function saveBytes(bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

// Returns the name under which the audit reads each of `names` (in order):
// the name itself, or ./- for "-" (which the audit reads as standard
// input), and for the second and later files of one name the name in a
// folder of its own, 2/NAME, 3/NAME ... that no other file takes.
export function auditNames(names) {
  const taken = new Set(names);
  const given = new Set();
  return names.map((name) => {
    let chosen = name === '-' ? './-' : name;
    for (let n = 2; given.has(chosen); ++n) {
      if (!taken.has(String(n))) chosen = `${n}/${name}`;
    }
    given.add(chosen);
    return chosen;
  });
}

// A ledger's lines, read once when first asked for: a .gz one inflated
// member after member, as the audit reads it.
class LedgerLines {
  constructor(file) {
    this.file = file;
    this.loaded = null;
  }

  load() {
    this.loaded ??= (async () => {
      let bytes = new Uint8Array(await this.file.arrayBuffer());
      if (this.file.name.endsWith('.gz')) bytes = ungzip(bytes);
      let count = 1;
      for (let i = 0; i < bytes.length; ++i) count += bytes[i] === 10;
      const starts = new Float64Array(count);
      let line = 1;
      for (let i = 0; i < bytes.length; ++i) {
        if (bytes[i] === 10) starts[line++] = i + 1;
      }
      return { bytes, starts };
    })();
    return this.loaded;
  }

  // Resolves to the text of line `n` (from 1), or null past the end.
  async line(n) {
    const { bytes, starts } = await this.load();
    if (!(n >= 1 && n <= starts.length)) return null;
    const end = n < starts.length ? starts[n] - 1 : bytes.length;
    if (n === starts.length && starts[n - 1] === bytes.length) return null;
    return decoder.decode(bytes.subarray(starts[n - 1], end));
  }
}

export class LedgerTab {
  // `client` runs the audit; `pageSource` is this page's own text, for a
  // saved report.
  constructor(client, pageSource) {
    this.client = client;
    this.pageSource = pageSource;
    this.ledgers = [];     // the chosen Files, in order, with their names
                           // for the audit: [{file, name}]
    this.disclosed = null;  // a File
    this.results = null;
    this.kind = '';
    this.first = 0;
    this.latest = 0;
    this.bind();
  }

  bind() {
    $('ledger-files').addEventListener('change', (event) => {
      this.addLedgers([...event.target.files]);
      event.target.value = '';
    });
    const drop = $('ledger-drop');
    drop.addEventListener('dragover', (event) => event.preventDefault());
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      this.addLedgers([...event.dataTransfer.files]);
    });
    $('ledger-disclosed').addEventListener('change', (event) => {
      this.disclosed = event.target.files[0] ?? null;
      this.addLedgers([]);  // names the ledgers apart from it
    });
    $('form-ledger').addEventListener('submit', (event) => {
      event.preventDefault();
      this.run();
    });
    $('ledger-stop').addEventListener('click', () => this.client.stop());
    $('open-run').addEventListener('click', () => this.openResults());
    $('findings-kind').addEventListener('change', (event) => {
      this.kind = event.target.value;
      this.showRows(0);
    });
    $('findings-previous').addEventListener('click',
        () => this.showRows(this.first - kRowsPerPage));
    $('findings-next').addEventListener('click',
        () => this.showRows(this.first + kRowsPerPage));
    $('download-findings').addEventListener('click', () => {
      saveBytes(this.results.stdout, 'findings.jsonl', 'application/x-ndjson');
    });
    $('download-odds').addEventListener('click', () => {
      saveBytes(this.results.odds, kOddsName, 'application/x-ndjson');
    });
    $('download-charts').addEventListener('click', () => {
      saveBytes(this.results.charts, kChartsName, 'application/x-ndjson');
    });
    $('save-report').addEventListener('click', () => this.saveReport());
  }

  // Adds `files` to the ledgers, every one under a name of its own, even
  // where another has the same name.
  addLedgers(files) {
    const all = [...this.ledgers.map(({ file }) => file), ...files];
    const names = this.inputNames(all);
    this.ledgers = all.map((file, i) => ({ file, name: names[i] }));
    const list = $('ledger-list');
    list.replaceChildren(...this.ledgers.map(({ file, name }, index) => {
      const item = document.createElement('li');
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.addEventListener('click', () => {
        this.ledgers.splice(index, 1);
        this.addLedgers([]);
      });
      const as = name === file.name ? '' : `, audited as ${visibleText(name)}`;
      // Audited twice, one file's records would all be found repeated.
      const twin = this.ledgers.slice(0, index).some(({ file: other }) =>
        other.name === file.name && other.size === file.size &&
        other.lastModified === file.lastModified);
      item.append(`${visibleText(file.name)} (${file.size.toLocaleString('en')} bytes${as}) `,
                  remove);
      if (twin) {
        item.append(' the same name, size and time as a ledger above: ' +
                    'remove it if it is the same file');
      }
      return item;
    }));
  }

  // The names the audit reads `ledgers` (Files) and then the disclosed
  // rates under (see auditNames).
  inputNames(ledgers) {
    return auditNames([...ledgers.map((file) => file.name),
                       ...(this.disclosed ? [this.disclosed.name] : [])]);
  }

  // The audit's arguments from the form's fields (and the charts file),
  // then the ledgers.
  arguments(oddsName, chartsName, disclosedName) {
    const form = $('form-ledger');
    const args = [];
    if (form.elements.all.checked) args.push('--all');
    if (form.elements.odds.checked) args.push(`--odds=${oddsName}`);
    args.push(`--charts=${chartsName}`);
    // Each text field and choice is named as its option (a test holds the
    // fields to the audit's options), in the order of the form.
    for (const field of form.querySelectorAll(
        '.options input[name]:not([type=checkbox]), .options select[name]')) {
      const value = field.value.trim();
      if (value !== '') args.push(`--${field.name}=${value}`);
    }
    if (this.disclosed) args.push(`--disclosed=${disclosedName}`);
    const screens = [...$('ledger-screens').querySelectorAll('input')];
    if (!screens.every((box) => box.checked)) {
      args.push(`--screens=${screens.filter((box) => box.checked)
          .map((box) => box.value).join(',')}`);
    }
    args.push('--', ...this.ledgers.map(({ name }) => name));
    return args;
  }

  setStatus(text) { $('ledger-status').textContent = text; }

  showProgress(progress) {
    const bar = $('ledger-progress-bar');
    bar.max = Math.max(progress.size, 1);
    bar.value = Math.min(progress.read, progress.size);
    const mb = (bytes) => (bytes / 1e6).toFixed(1);
    $('ledger-progress-text').textContent =
        `Read ${mb(progress.read)} of ${mb(progress.size)} MB, ` +
        `${progress.draws.toLocaleString('en')} draw values, ` +
        `${(progress.ms / 1000).toFixed(1)} s`;
    $('ledger-progress').hidden = false;
  }

  async run() {
    if (this.ledgers.length === 0) {
      this.setStatus('Choose or drop one or more ledgers first.');
      return;
    }
    const token = ++this.latest;
    // The disclosed rates are named apart from every ledger, and the
    // outputs apart from every input.
    const inputNames = this.inputNames(this.ledgers.map(({ file }) => file));
    const disclosedName = this.disclosed ? inputNames[inputNames.length - 1] : null;
    const names = new Set(inputNames);
    for (const name of inputNames) names.add(name.split('/')[0]);
    const outputName = (name) => {
      let chosen = name;
      for (let n = 2; names.has(chosen); ++n) chosen = name.replace('.jsonl', `-${n}.jsonl`);
      names.add(chosen);
      return chosen;
    };
    const oddsName = outputName(kOddsName);
    const chartsName = outputName(kChartsName);
    const args = this.arguments(oddsName, chartsName, disclosedName);
    $('ledger-result').hidden = false;
    $('ledger-views').hidden = true;
    $('ledger-command').textContent =
        `Command line: lottery_audit ${args.map(shellQuote).join(' ')}`;
    $('ledger-command').hidden = false;
    this.setStatus('Reading the ledgers…');
    const started = performance.now();
    let done;
    try {
      // The worker reads the files itself, off this thread.
      const files = this.ledgers.map(({ file, name }) => [name, file]);
      if (this.disclosed) files.push([disclosedName, this.disclosed]);
      this.setStatus('Auditing…');
      done = await this.client.audit(args, files, {
        onProgress: (progress) => {
          if (token === this.latest) this.showProgress(progress);
        },
      });
    } catch (error) {
      if (token === this.latest) {
        $('ledger-progress').hidden = true;
        this.setStatus(`No result: ${wordsOf(error)}.`);
      }
      return;
    }
    if (token !== this.latest) return;
    $('ledger-progress').hidden = true;
    const ledgers = new Map(this.ledgers.map(({ file, name }) => [name, new LedgerLines(file)]));
    try {
      this.show({
        args,
        stdout: done.stdout,
        summary: decoder.decode(done.stderr),
        status: done.status,
        odds: done.outputs.get(oddsName) ?? null,
        charts: done.outputs.get(chartsName) ?? null,
        ledgers,
        savedLines: new Map(),
      }, { findings: 'the findings', odds: oddsName, charts: chartsName });
    } catch (error) {
      this.showNothing();
      this.setStatus(`Cannot show the results: ${wordsOf(error)}.`);
      return;
    }
    this.setStatus(`Done in ${((performance.now() - started) / 1000).toFixed(2)} s ` +
                   `(exit status ${done.status}).`);
  }

  // Shows the findings, odds, charts and summary files that lottery_audit
  // wrote.
  async openResults() {
    const findings = $('open-findings').files[0];
    if (!findings) {
      this.setStatus('Choose the findings file first.');
      $('ledger-result').hidden = false;
      return;
    }
    const token = ++this.latest;
    const odds = $('open-odds').files[0];
    const chartsFile = $('open-charts').files[0];
    const summary = $('open-summary').files[0];
    const ledgers = new Map(this.ledgers.map(({ file, name }) => [name, new LedgerLines(file)]));
    $('ledger-command').hidden = true;
    // Each file read, then parsed, before anything is shown: one that
    // cannot be read or is not as the audit writes it is named, with its
    // line, and nothing of the others is drawn.
    const read = async (file, how) => {
      try {
        return file ? await how(file) : null;
      } catch (error) {
        throw new Error(`${visibleText(file.name)} cannot be read: ${wordsOf(error)}`);
      }
    };
    const bytes = (file) => read(file, async (f) => new Uint8Array(await f.arrayBuffer()));
    try {
      const results = {
        args: [],
        stdout: await bytes(findings),
        summary: (await read(summary, (f) => f.text())) ?? '',
        status: null,
        odds: await bytes(odds),
        charts: await bytes(chartsFile),
        ledgers,
        savedLines: new Map(),
      };
      if (token !== this.latest) return;
      this.show(results, { findings: findings.name, odds: odds?.name, charts: chartsFile?.name });
    } catch (error) {
      if (token !== this.latest) return;
      this.showNothing();
      this.setStatus(`Cannot show these results: ${wordsOf(error)}.`);
      return;
    }
    const opened = [findings, odds, chartsFile, summary].filter((file) => file)
        .map((file) => visibleText(file.name));
    this.setStatus(`Opened ${opened.join(', ')}.`);
  }

  // Hides the views of earlier results and the charts they drew.
  showNothing() {
    this.results = null;
    $('ledger-result').hidden = false;
    $('ledger-views').hidden = true;
    $('charts').replaceChildren();
    $('findings-table').tBodies[0].replaceChildren();
  }

  // Shows a saved report's results (the object saveReport embedded).
  showSaved(report) {
    try {
      this.showSavedResults(report);
    } catch (error) {
      this.showNothing();
      this.setStatus(`Cannot show the saved report: ${wordsOf(error)}.`);
    }
  }

  showSavedResults(report) {
    this.show({
      args: report.args,
      stdout: encoder.encode(report.findings),
      summary: report.summary,
      status: report.status,
      odds: report.odds === null ? null : encoder.encode(report.odds),
      // Reports saved before the charts file have no such member.
      charts: (report.charts ?? null) === null ? null : encoder.encode(report.charts),
      ledgers: new Map(),
      savedLines: new Map(Object.entries(report.lines)),
    });
    if (report.args.length > 0) {
      $('ledger-command').textContent =
          `Command line: lottery_audit ${report.args.map(shellQuote).join(' ')}`;
      $('ledger-command').hidden = false;
    }
    this.setStatus(`Saved report of ${report.saved}.`);
  }

  // Shows `results`; `names` are their files' names for the words of one
  // that is not as the audit writes it (then this throws, having changed
  // nothing shown).
  show(results, names = {}) {
    const findings = parseFindings(decoder.decode(results.stdout),
                                   names.findings ?? 'the findings');
    const odds = results.odds
        ? parseOdds(decoder.decode(results.odds), names.odds ?? 'the odds file') : [];
    const charts = results.charts
        ? parseCharts(decoder.decode(results.charts), names.charts ?? 'the charts file') : null;
    this.results = { ...results, findings, oddsLists: odds };
    $('ledger-result').hidden = false;
    $('ledger-views').hidden = false;
    $('ledger-summary').textContent = results.summary;
    $('ledger-summary').hidden = results.summary === '';
    const counts = countKinds(findings);
    const notOk = counts.filter(([kind]) => countsAsFinding(kind))
        .reduce((sum, [, count]) => sum + count, 0);
    const verdict = $('ledger-verdict');
    verdict.className = notOk === 0 ? 'match' : 'mismatch';
    verdict.textContent = results.status === 2
        ? 'The audit did not complete (exit status 2): see the summary.'
        : notOk === 0 ? 'No findings: every record recomputes and no screen flags anything.'
            : `${notOk.toLocaleString('en')} finding${notOk === 1 ? '' : 's'}: ` +
              counts.filter(([kind]) => countsAsFinding(kind))
                  .map(([kind, count]) => `${count.toLocaleString('en')} ${kind}`).join(', ') + '.';
    const select = $('findings-kind');
    select.replaceChildren(new Option(`all (${findings.length.toLocaleString('en')})`, ''),
        ...counts.map(([kind, count]) => new Option(`${kind} (${count.toLocaleString('en')})`, kind)));
    this.kind = '';
    $('download-odds').hidden = results.odds === null;
    $('download-charts').hidden = results.charts === null;
    this.showRows(0);
    try {
      drawCharts($('charts'), { findings, odds, charts, args: results.args });
    } catch (error) {
      $('charts').replaceChildren();
      throw new Error(`the charts cannot be drawn: ${wordsOf(error)}`);
    }
  }

  shown() {
    const all = this.results.findings;
    return this.kind === '' ? all
        : all.filter(({ value }) => (value ? String(value.finding) : '(not JSON)') === this.kind);
  }

  showRows(first) {
    const rows = this.shown();
    this.first = Math.max(0, Math.min(first, Math.max(rows.length - 1, 0)));
    this.first -= this.first % kRowsPerPage;
    const last = Math.min(this.first + kRowsPerPage, rows.length);
    const body = $('findings-table').tBodies[0];
    const made = [];
    for (let i = this.first; i < last; ++i) made.push(this.row(rows[i]));
    body.replaceChildren(...made);
    $('findings-shown').textContent = rows.length === 0 ? 'No findings.'
        : `Findings ${(this.first + 1).toLocaleString('en')}–${last.toLocaleString('en')} ` +
          `of ${rows.length.toLocaleString('en')}`;
    $('findings-previous').disabled = this.first === 0;
    $('findings-next').disabled = last >= rows.length;
  }

  row(finding) {
    const { value, raw, index } = finding;
    const tr = document.createElement('tr');
    const cell = (text) => {
      const td = document.createElement('td');
      td.textContent = text;
      tr.append(td);
      return td;
    };
    cell(String(index + 1));
    if (value) {
      cell(value.file === undefined ? '' : String(value.file));
      cell(value.line === undefined ? '' : String(value.line));
      cell(String(value.finding));
      cell(findingDetails(value));
    } else {
      cell('');
      cell('');
      cell('(not JSON)');
      cell(raw);
    }
    const action = cell('');
    if (value && value.file !== undefined && Number.isSafeInteger(value.line)) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Show';
      button.className = 'show-line';
      button.addEventListener('click', () => this.toggleLine(tr, value.file, value.line));
      action.append(button);
    }
    return tr;
  }

  // Resolves to line `line` of ledger `file`; rejects with words naming
  // both when the ledger is not at hand, has no such line or cannot be
  // read.
  async lineText(file, line) {
    const saved = this.results.savedLines.get(`${file}\n${line}`);
    if (saved !== undefined) return saved;
    const where = `line ${line} of ${visibleText(file)}`;
    const ledger = this.results.ledgers.get(String(file));
    if (!ledger) {
      throw new Error(`${where} is not at hand: add the ledger above ` +
                      '(or open it with the results) to see its lines');
    }
    let text;
    try {
      text = await ledger.line(line);
    } catch (error) {
      throw new Error(`${where} cannot be read: ${wordsOf(error)}`);
    }
    if (text === null) throw new Error(`${visibleText(file)} has no line ${line}`);
    return text;
  }

  async toggleLine(tr, file, line) {
    const next = tr.nextElementSibling;
    if (next?.classList.contains('ledger-line')) {
      next.remove();
      return;
    }
    const lineRow = document.createElement('tr');
    lineRow.className = 'ledger-line';
    const td = document.createElement('td');
    td.colSpan = 6;
    const pre = document.createElement('pre');
    try {
      pre.textContent = await this.lineText(file, line);
    } catch (error) {
      const words = wordsOf(error);
      pre.dataset.error = words;
      pre.textContent = `${words.charAt(0).toUpperCase()}${words.slice(1)}.`;
    }
    td.append(pre);
    lineRow.append(td);
    tr.after(lineRow);
  }

  // Saves this page with the results in it, to reopen offline anywhere.
  async saveReport() {
    const results = this.results;
    const lines = {};
    let kept = 0;
    // The lines of findings that count first, then those of ok findings.
    const wanted = [
      ...results.findings.filter(({ value }) => value && countsAsFinding(value.finding)),
      ...results.findings.filter(({ value }) => value && !countsAsFinding(value.finding))];
    for (const { value } of wanted) {
      if (kept >= kMaxSavedLines) break;
      if (value.file === undefined || !Number.isSafeInteger(value.line)) continue;
      const key = `${value.file}\n${value.line}`;
      if (key in lines) continue;
      try {
        lines[key] = await this.lineText(value.file, value.line);
        ++kept;
      } catch {
        // not at hand: the saved report shows why when asked
      }
    }
    const report = {
      saved: new Date().toISOString(),
      args: results.args,
      findings: decoder.decode(results.stdout),
      odds: results.odds === null ? null : decoder.decode(results.odds),
      charts: results.charts === null ? null : decoder.decode(results.charts),
      summary: results.summary,
      status: results.status,
      lines,
    };
    // Inside a script element, the text must not close it or open a
    // comment; JSON's \u escapes keep it the same value.
    const json = JSON.stringify(report).replace(/[<\u2028\u2029]/g,
        (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
    // Before the page's scripts, which read it as they start.
    const at = this.pageSource.indexOf('<script id="worker-source"');
    const page = `${this.pageSource.slice(0, at)}<script id="${kReportId}" ` +
        `type="application/json">${json}</script>\n${this.pageSource.slice(at)}`;
    saveBytes(encoder.encode(page), 'audit-report.html', 'text/html');
  }
}

// The report a saved page holds, or null.
export function savedReport() {
  const element = document.getElementById(kReportId);
  if (!element) return null;
  try {
    return JSON.parse(element.textContent);
  } catch {
    return null;
  }
}

// This page's text without a saved report's results.
export function pageSourceWithoutReport() {
  const root = document.documentElement.cloneNode(true);
  root.querySelector(`#${kReportId}`)?.remove();
  return `<!DOCTYPE html>\n${root.outerHTML}`;
}

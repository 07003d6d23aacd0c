// What the Ledger tab shows, read from what lottery_audit writes: its
// findings (JSON Lines), its odds file, its charts file and its summary.
// The same reading serves a run in the page, results opened from files and
// a saved report.

// The kinds of finding, as lottery_audit's table of them has them (held to
// it by tests/audit/findings/finding_kinds_test.py), in the order the audit
// writes them for a record: the name, what the finding is about (a record,
// a list, a player), whether it makes the exit status 1, and the screen
// whose test makes it (null for none).
export const kFindingKindTable = [
  { name: 'invalid', of: 'record', counts: true, screen: null },
  { name: 'mismatch', of: 'record', counts: true, screen: null },
  { name: 'commitment', of: 'record', counts: true, screen: null },
  { name: 'duplicate-slot', of: 'record', counts: true, screen: null },
  { name: 'conflicting-issue', of: 'record', counts: true, screen: null },
  { name: 'repeated-draw', of: 'record', counts: true, screen: null },
  { name: 'odds-deviation', of: 'list', counts: true, screen: 'odds-deviation' },
  { name: 'withheld-top', of: 'list', counts: true, screen: 'withheld-top' },
  { name: 'slot-position', of: 'list', counts: true, screen: 'slot-position' },
  { name: 'odds-drift', of: 'list', counts: true, screen: 'odds-drift' },
  { name: 'top-absence', of: 'list', counts: true, screen: 'top-absence' },
  { name: 'pity-pattern', of: 'list', counts: true, screen: 'pity-pattern' },
  { name: 'stake-dependence', of: 'list', counts: true, screen: 'stake-dependence' },
  { name: 'disclosure-mismatch', of: 'list', counts: true, screen: null },
  { name: 'undisclosed-table', of: 'list', counts: true, screen: null },
  { name: 'lucky-user', of: 'player', counts: true, screen: 'lucky-user' },
  { name: 'ok', of: 'record', counts: false, screen: null },
];

// The kinds' names, in the table's order.
export const kFindingKinds = kFindingKindTable.map(({ name }) => name);

// The kinds that test a weight list or pool list as a whole.
export const kListKinds = kFindingKindTable
    .filter(({ of, screen }) => of === 'list' && screen !== null).map(({ name }) => name);

// Whether a finding of this kind makes the exit status 1: every kind but
// those the table says do not (a line that is not JSON, a kind unknown
// here, counts).
export function countsAsFinding(kind) {
  return !kFindingKindTable.some(({ name, counts }) => name === kind && !counts);
}

// The 99.5 % point of the standard normal law: expected ± this many
// standard deviations is the two-sided 99 % interval.
export const kZ99Interval = 2.5758293035489004;
// One-sided control limits: the 99 % and 99.9 % points.
export const kZ99Limit = 2.3263478740408408;
export const kZ999Limit = 3.090232306167813;

// The most players the luck chart draws: every flagged one, then those
// furthest from expected.
export const kMaxPlayersDrawn = 3000;

function splitLines(text) {
  const lines = text.split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// A line of a results file that is not as lottery_audit writes it.
export class ResultsLineError extends Error {
  constructor(name, line, what) {
    super(`${visibleText(name)}, line ${line}: ${what}`);
  }
}

const isScalar = (item) => item === null || ['string', 'number', 'boolean'].includes(typeof item);

// Returns why `value` (a parsed line) is not as the audit writes its
// lines, or null: every member a number, text, true, false or null, but
// for those of `arrays`, lists of such values (kind 'values') or of
// objects of them (kind 'objects').
function shapeError(value, arrays = {}) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return 'not a JSON object';
  }
  const kScalar = 'a number, text, true, false or null';
  const isFlat = (x) => x !== null && typeof x === 'object' && !Array.isArray(x) &&
                        Object.values(x).every(isScalar);
  for (const [key, item] of Object.entries(value)) {
    const name = visibleText(JSON.stringify(key));
    const kind = arrays[key];
    if (kind === undefined) {
      if (!isScalar(item)) return `${name} is not ${kScalar}`;
    } else if (!Array.isArray(item)) {
      return `${name} is not a list`;
    } else if (kind === 'values' && !item.every(isScalar)) {
      return `an item of ${name} is not ${kScalar}`;
    } else if (kind === 'objects' && !item.every(isFlat)) {
      return `an item of ${name} is not an object of numbers, texts, true, false and null`;
    }
  }
  return null;
}

// Returns the parsed lines of `text`, a results file called `name`, each
// held to shapeError; throws ResultsLineError at the first that is not
// JSON (unless `notJson` is 'keep': null then) or not of that shape.
function parseLines(text, name, arrays, notJson = 'refuse') {
  return splitLines(text).map((raw, index) => {
    let value;
    try {
      value = JSON.parse(raw);
    } catch {
      if (notJson === 'keep') return { raw, value: null };
      throw new ResultsLineError(name, index + 1, 'not JSON');
    }
    const error = shapeError(value, arrays);
    if (error !== null) throw new ResultsLineError(name, index + 1, error);
    return { raw, value };
  });
}

// Returns the findings of `text`, each {index, raw, value}: value is the
// parsed object, or null when the line is not JSON. Throws
// ResultsLineError, naming `name` and the line, at a JSON line that is not
// an object of numbers, texts, true, false and null.
export function parseFindings(text, name = 'the findings') {
  return parseLines(text, name, {}, 'keep').map(({ raw, value }, index) => ({ index, raw, value }));
}

// Returns the lists of an odds file, each the parsed line. Throws
// ResultsLineError, naming `name` and the line, at a line that is not an
// odds file's.
export function parseOdds(text, name = 'the odds file') {
  return parseLines(text, name, { entries: 'objects' }).map(({ value }, index) => {
    if (!Array.isArray(value.entries)) {
      throw new ResultsLineError(name, index + 1, 'no "entries" list');
    }
    return value;
  });
}

// The characters that could change how a text shows: C0 and C1 controls,
// DEL, the bidirectional formatting characters, U+2028 and U+2029.
const kUnsafeCharacters =
    /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\u2028\u2029]/g;
const kShortEscapes = { '\n': '\\n', '\r': '\\r', '\t': '\\t' };

// Returns `text` with those characters written as the audit's JSON writes
// them (`\n`, `\u001b`, `\u202e` ...), to show a ledger's names as given.
export function visibleText(text) {
  return String(text).replace(kUnsafeCharacters, (c) => kShortEscapes[c] ??
      `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

// The digits of integer member `key` as `raw` (a line of JSON) writes
// them, or null: user IDs past 2^53 stay distinct, as a double would not
// keep them. A quote after `{` or `,` is never inside a string, where
// every quote is escaped.
export function integerText(raw, key) {
  const match = new RegExp(`(?:^\\{|,)"${key}":(-?\\d+)`).exec(raw);
  return match ? match[1] : null;
}

// Returns `windows`, the parsed windows of a charts line `raw`, each whose
// start is a whole number with `startText`: its digits as `raw` writes
// them. Window starts reach past 2^53 (and below -2^63) for times near the
// ends of the range, where a double would not keep their digits.
function withStartDigits(raw, windows) {
  const digits = [...raw.matchAll(/,"start":(-?\d+)(?=[,}])/g)].map((match) => match[1]);
  let next = 0;
  return windows.map((window) => {
    if (!Number.isInteger(window.start) || next >= digits.length ||
        Number(digits[next]) !== window.start) {
      return window;
    }
    return { ...window, startText: digits[next++] };
  });
}

// Returns what a charts file holds: `lists` (a line per weight list, with
// its windows), `pools` (a line per pool list, with its slot positions)
// and `players` (a line per player, with `key`: the user ID's digits), in
// the file's order; lines of none of these kinds are left out. Throws
// ResultsLineError, naming `name` and the line, at a line that is not a
// charts file's.
export function parseCharts(text, name = 'the charts file') {
  const charts = { lists: [], pools: [], players: [] };
  const arrays = { windows: 'objects', positions: 'values', bin_slots: 'values' };
  for (const { raw, value } of parseLines(text, name, arrays)) {
    if (Array.isArray(value.windows)) {
      charts.lists.push({ ...value, windows: withStartDigits(raw, value.windows) });
    } else if (Array.isArray(value.positions) && Array.isArray(value.bin_slots)) {
      charts.pools.push(value);
    } else if (value.user_id !== undefined) {
      charts.players.push({ ...value, key: integerText(raw, 'user_id') ?? String(value.user_id) });
    }
  }
  return charts;
}

// Counts findings by kind, in kFindingKinds' order, then any other kinds.
export function countKinds(findings) {
  const counts = new Map(kFindingKinds.map((kind) => [kind, 0]));
  for (const { value } of findings) {
    const kind = value ? String(value.finding) : '(not JSON)';
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
  return [...counts].filter(([, count]) => count > 0);
}

// The 99 % interval of a count with this mean and standard deviation on a
// fair draw (normal approximation: mean ± 2.576 sd, not below 0), and
// whether `observed` lies outside it.
function interval(expected, sd, observed) {
  const low = Math.max(0, expected - kZ99Interval * sd);
  const high = expected + kZ99Interval * sd;
  return { expected, low, high, observed, outside: observed < low || observed > high };
}

// Per entry of an odds list: expected and observed outcomes, with the
// 99 % interval of the binomial law of the observed count.
export function entryRows(list) {
  const draws = Number(list.draws) || 0;
  return list.entries.map((entry) => {
    const p = Number(entry.probability) || 0;
    return { id: entry.id, probability: entry.probability,
             ...interval(Number(entry.expected) || 0, Math.sqrt(draws * p * (1 - p)),
                         Number(entry.observed) || 0) };
  });
}

// A window's start as UTC text: `2026-04-02`, `2026-04-02 06:00`, or the
// seconds themselves past the dates a Date holds.
export function windowStart(seconds) {
  const ms = Number(seconds) * 1000;
  if (!Number.isFinite(ms) || Math.abs(ms) > 8.64e15) return `${seconds} s`;
  const text = new Date(ms).toISOString();
  if (text.endsWith('T00:00:00.000Z')) return text.slice(0, 10);
  return `${text.slice(0, 10)} ${text.slice(11, text.endsWith(':00.000Z') ? 16 : 19)}`;
}

// Per window of a charts list: its top outcomes against draws ×
// top_probability, with the 99 % interval of the binomial law.
export function windowRows(list) {
  const p = Number(list.top_probability) || 0;
  const byTime = list.windows_by === 'time';
  return list.windows.map((window, index) => {
    const draws = Number(window.draws) || 0;
    return {
      window: index + 1,
      label: byTime ? windowStart(window.startText ?? window.start)
                    : visibleText(`${window.first_file}:${window.first_line}`),
      first: `${window.first_file}:${window.first_line}`,
      start: byTime ? windowStart(window.startText ?? window.start) : null,
      draws,
      ...interval(draws * p, Math.sqrt(draws * p * (1 - p)), Number(window.top) || 0),
    };
  });
}

// Per tenth of a pool list's slots: the top prizes found there, over the
// issues whose tables were built, against issues × top_slots × bin_slots /
// pool. Each issue's top slots are a uniform draw without replacement, so
// a tenth's count is hypergeometric; the sum over issues has the variance
// issues × t q (1 − q) (N − t) / (N − 1), with q its share of the N slots.
export function positionRows(pool) {
  const issues = Number(pool.issues) || 0;
  const slots = Number(pool.pool) || 0;
  const top = Number(pool.top_slots) || 0;
  const finite = slots > 1 ? (slots - top) / (slots - 1) : 0;
  return pool.bin_slots.map((binSlots, k) => {
    const share = slots > 0 ? Number(binSlots) / slots : 0;
    return {
      tenth: k + 1,
      label: `${k * 10}–${(k + 1) * 10} %`,
      slots: binSlots,
      ...interval(issues * top * share,
                  Math.sqrt(issues * top * share * (1 - share) * finite),
                  Number(pool.positions[k]) || 0),
    };
  });
}

// Every player of a charts file with their distance from expected in
// standard deviations (z, normal approximation of a count of rare
// outcomes: sd = √expected) and, when a lucky-user finding names them,
// its p and adjusted p.
export function playerRows(players, findings) {
  const flagged = new Map();
  for (const { value, raw } of findings) {
    if (value?.finding !== 'lucky-user') continue;
    flagged.set(integerText(raw, 'user_id') ?? String(value.user_id), value);
  }
  return players.map((player) => {
    const expected = Number(player.expected) || 0;
    const top = Number(player.top) || 0;
    const z = expected > 0 ? (top - expected) / Math.sqrt(expected)
        : top > 0 ? Infinity : 0;
    const finding = flagged.get(player.key);
    return {
      user: player.key, draws: player.draws, top, expected, z,
      flagged: finding !== undefined, p: finding?.p ?? null,
      adjusted: finding?.p_adjusted ?? null,
    };
  });
}

// The players to draw of `rows`: every flagged one, then the others
// furthest from expected (|z|), `most` in all when there are more.
export function playersToDraw(rows, most = kMaxPlayersDrawn) {
  if (rows.length <= most) return rows;
  const flagged = rows.filter((row) => row.flagged);
  const others = rows.filter((row) => !row.flagged)
      .sort((a, b) => Math.abs(b.z) - Math.abs(a.z));
  return [...flagged, ...others.slice(0, Math.max(0, most - flagged.length))];
}

// The players of the lucky-user findings: their top outcomes against
// those expected.
export function luckyUsers(findings) {
  return findings.filter(({ value }) => value?.finding === 'lucky-user')
      .map(({ value, raw }) => ({
        user: integerText(raw, 'user_id') ?? value.user_id, draws: value.draws, top: Number(value.top),
        expected: Number(value.expected), p: value.p,
        adjusted: value.p_adjusted,
      }));
}

// The tests of each list: the fairness test of every odds list (its p,
// unadjusted), and each list finding with its adjusted p.
export function listTests(odds, findings) {
  const rows = odds.map((list, index) => ({
    list: index + 1, weights: String(list.weights), test: 'fairness (odds file)',
    p: list.p, adjusted: null,
  }));
  const indexOf = new Map(odds.map((list, index) => [String(list.weights), index + 1]));
  for (const { value } of findings) {
    if (!value || !kListKinds.includes(value.finding)) continue;
    const weights = String(value.weights);
    if (!indexOf.has(weights)) indexOf.set(weights, indexOf.size + 1);
    rows.push({ list: indexOf.get(weights), weights, test: value.finding,
                p: value.p, adjusted: value.p_adjusted });
  }
  return rows;
}

// Returns the alpha of a run's arguments (the audit's default otherwise).
export function alphaOf(args) {
  let alpha = 0.001;
  for (let i = 0; i < args.length; ++i) {
    const match = /^--?alpha(?:=(.*))?$/.exec(args[i]);
    if (!match) continue;
    const value = Number(match[1] ?? args[i + 1]);
    if (Number.isFinite(value)) alpha = value;
  }
  return alpha;
}

// One line of what a finding holds beyond file, line and kind.
export function findingDetails(value) {
  if (!value) return '';
  return Object.entries(value)
      .filter(([key]) => key !== 'file' && key !== 'line' && key !== 'finding')
      // Strings as JSON writes them, and the direction controls, C1
      // controls and line separators that it leaves as they are escaped
      // too, as the audit writes them.
      .map(([key, item]) => `${key}=${typeof item === 'string' ? visibleText(JSON.stringify(item)) : String(item)}`)
      .join(', ');
}

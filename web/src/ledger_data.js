// What the Ledger tab shows, read from what lottery_audit writes: its
// findings (JSON Lines), its odds file and its summary. The same reading
// serves a run in the page, results opened from files and a saved report.

// The kinds of finding in the order the audit writes them for a record.
export const kFindingKinds = [
  'invalid', 'mismatch', 'commitment', 'duplicate-slot', 'conflicting-issue',
  'repeated-draw', 'odds-deviation', 'withheld-top', 'slot-position',
  'odds-drift', 'pity-pattern', 'disclosure-mismatch', 'lucky-user', 'ok',
];

// The kinds that test a weight list or pool list as a whole.
export const kListKinds = ['odds-deviation', 'withheld-top', 'slot-position',
                           'odds-drift', 'pity-pattern'];

// The 99.5 % point of the standard normal law: expected ± this many
// standard deviations is the two-sided 99 % interval.
export const kZ99Interval = 2.5758293035489004;
// One-sided control limits: the 99 % and 99.9 % points.
export const kZ99Limit = 2.3263478740408408;
export const kZ999Limit = 3.090232306167813;

function splitLines(text) {
  const lines = text.split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// Returns the findings of `text`, each {index, raw, value}: value is the
// parsed object, or null when the line is not JSON.
export function parseFindings(text) {
  return splitLines(text).map((raw, index) => {
    let value = null;
    try {
      value = JSON.parse(raw);
      if (typeof value !== 'object' || value === null) value = null;
    } catch {
      value = null;
    }
    return { index, raw, value };
  });
}

// Returns the lists of an odds file, each the parsed line; lines that do
// not parse are left out.
export function parseOdds(text) {
  const lists = [];
  for (const raw of splitLines(text)) {
    try {
      const value = JSON.parse(raw);
      if (value && Array.isArray(value.entries)) lists.push(value);
    } catch {
      // not an odds line
    }
  }
  return lists;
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

// Per entry of an odds list: expected and observed outcomes, with the
// 99 % interval of the observed count on a fair draw (normal
// approximation of the binomial law: expected ± 2.576 sd).
export function entryRows(list) {
  const draws = Number(list.draws) || 0;
  return list.entries.map((entry) => {
    const p = Number(entry.probability) || 0;
    const expected = Number(entry.expected) || 0;
    const sd = Math.sqrt(draws * p * (1 - p));
    const low = Math.max(0, expected - kZ99Interval * sd);
    const high = expected + kZ99Interval * sd;
    const observed = Number(entry.observed) || 0;
    return { id: entry.id, probability: entry.probability, expected, low, high,
             observed, outside: observed < low || observed > high };
  });
}

// The players of the lucky-user findings: their top outcomes against
// those expected.
export function luckyUsers(findings) {
  return findings.filter(({ value }) => value?.finding === 'lucky-user')
      .map(({ value }) => ({
        user: value.user_id, draws: value.draws, top: Number(value.top),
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
      .map(([key, item]) => `${key}=${typeof item === 'string' ? JSON.stringify(item) : String(item)}`)
      .join(', ');
}

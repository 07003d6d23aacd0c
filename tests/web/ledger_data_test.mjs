// The Ledger tab's reading of results files (web/src/ledger_data.js), in
// node alone: what it shows of lines that lottery_audit writes at the ends
// of its ranges.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { parseCharts, windowRows } from '../../web/src/ledger_data.js';

// A charts line as lottery_audit writes it for a list drawn at the times
// -2^63 and 2^63 - 1 with --window=7d. The starts are Python's
// (-2**63) // 604800 * 604800 and (2**63 - 1) // 604800 * 604800; as
// doubles they would read -9223372036855066000 and 9223372036854460000.
const kEnds =
    '{"weights":"1:10,2:50,3:100","first_file":"l.jsonl","first_line":1,' +
    '"top_probability":0.0625,"windows_by":"time","windows":[' +
    '{"first_file":"l.jsonl","first_line":1,"start":-9223372036855065600,' +
    '"time":-9223372036854775808,"draws":1,"top":0},' +
    '{"first_file":"l.jsonl","first_line":2,"start":9223372036854460800,' +
    '"time":9223372036854775807,"draws":1,"top":1}]}\n';

test('window starts past 2^53 show the digits the charts file holds', () => {
  const rows = windowRows(parseCharts(kEnds).lists[0]);
  assert.deepEqual(rows.map((row) => [row.label, row.start]), [
    ['-9223372036855065600 s', '-9223372036855065600 s'],
    ['9223372036854460800 s', '9223372036854460800 s'],
  ]);
});

test('window starts of dates, and starts the file does not write as whole numbers', () => {
  // 1775088000 is 2026-04-02T00:00:00Z, 1775109600 six hours later
  // (Python's datetime.fromtimestamp(t, timezone.utc)).
  const line = (starts) => JSON.stringify({
    weights: '1:1,2:9', top_probability: 0.1, windows_by: 'time',
    windows: starts.map((start) => ({ first_file: 'l.jsonl', first_line: 1, start, draws: 1, top: 0 })),
  }).replace('"start":1.5', '"start":1.50');
  const rows = windowRows(parseCharts(line([1775088000, 1.5, 1775109600]) + '\n').lists[0]);
  assert.deepEqual(rows.map((row) => row.label),
                   ['2026-04-02', '1970-01-01 00:00:01', '2026-04-02 06:00']);
});

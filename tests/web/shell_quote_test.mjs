// The page's quoting of command lines (web/src/shell_quote.js), in node
// alone: a POSIX shell (sh) must read each quoted argument back as it was,
// and arguments of characters that Python's shlex.quote leaves bare
// ([\w@%+=:,./-]) stay as they are.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import { shellQuote } from '../../web/src/shell_quote.js';

test('the shell reads each argument back', () => {
  const args = ['', 'a b', "it's", "''", '$HOME', '`id`', 'a\nb', 'tab\there',
                '*', '~', '!x', 'back\\slash', '"dq"', 'é ü', ';&|<>()'];
  for (const arg of args) {
    const quoted = shellQuote(arg);
    assert.notEqual(quoted, arg, `${JSON.stringify(arg)} needs quotes`);
    const read = execFileSync('sh', ['-c', `printf '%s' ${quoted}`],
                              { encoding: 'utf8' });
    assert.equal(read, arg, `sh read ${quoted}`);
  }
});

test('plain arguments stay bare', () => {
  for (const arg of ['plain', '--alpha=0.01', 'day1.jsonl.gz', '@%+=:,./-_',
                     '/tmp/a-b/c', 'x1']) {
    assert.equal(shellQuote(arg), arg);
  }
});

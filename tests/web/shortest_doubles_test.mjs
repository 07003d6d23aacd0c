// The page's std::to_chars of doubles (web/wasm_charconv.h, in its
// WebAssembly build) against the native C++ library's: both builds of
// tests/web/shortest_doubles.cc write the same four million and more
// doubles, of every exponent and the boundary cases, and must write the
// same bytes. The native library is the independent reference here.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

const native = process.env.LV_NATIVE;
const wasm = process.env.LV_WASM;

// Resolves to the program's whole standard output, or rejects when it
// fails.
function output(command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    const chunks = [];
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('close', (code) => {
      if (code === 0) resolve(Buffer.concat(chunks));
      else reject(new Error(`${command} ${args.join(' ')} exited with ${code}`));
    });
  });
}

test('the page writes every double as std::to_chars does', async () => {
  const [want, got] = await Promise.all([output(native, []),
                                         output(process.execPath, [wasm])]);
  assert.ok(want.length > 150e6, `${want.length} bytes`);
  if (!got.equals(want)) {
    const wantLines = want.toString('latin1').split('\n');
    const gotLines = got.toString('latin1').split('\n');
    const differing = [];
    for (let i = 0; i < wantLines.length && differing.length < 20; ++i) {
      if (gotLines[i] !== wantLines[i]) {
        differing.push(`${wantLines[i]}  page: ${gotLines[i]}`);
      }
    }
    assert.fail(`the page differs (native, then the page's):\n${differing.join('\n')}`);
  }
});

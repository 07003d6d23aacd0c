// Puts the page together: build/web/index.html with its style, its script,
// and its worker (the WebAssembly module's script, the module itself in
// base64, and src/worker.js) inlined, and a Content-Security-Policy that
// allows those and no request at all.
//
// Usage: node web/build_page.mjs MODULE_DIR OUTPUT_DIR
//   MODULE_DIR holds lottery_page.js and lottery_page.wasm (the CMake build).

import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const [moduleDir, outputDir] = process.argv.slice(2);
if (!moduleDir || !outputDir) {
  console.error('usage: node web/build_page.mjs MODULE_DIR OUTPUT_DIR');
  process.exit(2);
}

async function bundle(entry) {
  const result = await esbuild.build({
    entryPoints: [join(here, 'src', entry)],
    bundle: true,
    format: 'iife',
    target: 'es2020',
    write: false,
    legalComments: 'inline',
  });
  return result.outputFiles[0].text;
}

// Text inside <script> or <style> must not end the element early nor start
// a comment that changes how the parser reads it.
function checkInlinable(name, text, element) {
  const lower = text.toLowerCase();
  for (const bad of [`</${element}`, '<!--']) {
    if (lower.includes(bad)) {
      throw new Error(`${name} contains "${bad}" and cannot be inlined`);
    }
  }
}

function cspHash(text) {
  return `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

const glue = readFileSync(join(moduleDir, 'lottery_page.js'), 'utf8');
const wasm = readFileSync(join(moduleDir, 'lottery_page.wasm'));
const worker = [
  glue,
  `const kModuleBase64 = "${wasm.toString('base64')}";`,
  await bundle('worker.js'),
].join('\n');
const script = await bundle('page.js');
const style = readFileSync(join(here, 'src', 'page.css'), 'utf8');
checkInlinable('the worker', worker, 'script');
checkInlinable('the page script', script, 'script');
checkInlinable('the style', style, 'style');

const csp = [
  "default-src 'none'",
  `script-src ${cspHash(script)} 'wasm-unsafe-eval'`,
  'worker-src blob:',
  `style-src ${cspHash(style)}`,
  "connect-src 'none'",
  "img-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const fill = { CSP: csp, STYLE: style, SCRIPT: script, WORKER: worker };
let page = readFileSync(join(here, 'src', 'index.html'), 'utf8');
for (const [name, text] of Object.entries(fill)) {
  const parts = page.split(`{{${name}}}`);
  if (parts.length !== 2) throw new Error(`index.html needs one {{${name}}}`);
  page = parts.join(text);
}
mkdirSync(outputDir, { recursive: true });
writeFileSync(join(outputDir, 'index.html'), page);
console.log(`${join(outputDir, 'index.html')}: ${page.length} bytes`);

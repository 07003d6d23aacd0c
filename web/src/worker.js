// The page's worker: runs the verifier's WebAssembly module, so that a long
// draw never holds up the page. The build puts the module's script
// (createVerifierModule) and its bytes (kModuleBase64) before this code.
//
// Requests, each with an `id` that its answers repeat:
//   {type: 'run', args, files, lineIndex, maxOutputBytes, terminal}
//       -> {type: 'progress', draws, bytes, ms} now and then while it runs,
//          then {type: 'done', stdout, stderr, status, lineStarts}
//   {type: 'audit', args, files, maxOutputBytes}: lottery_audit (files'
//       contents as bytes or as Blobs, read here)
//       -> {type: 'progress', draws, bytes, read, size, ms} (read of size
//          bytes of the given files), then {type: 'done', stdout, stderr,
//          status, outputs}: outputs maps the path of each file the run
//          wrote (the odds and charts files) to its bytes
//   {type: 'seed-hash', seed | receipt}
//       -> {type: 'seed-hash', found, hash}
//   {type: 'pool-slots', rewards} -> {type: 'pool-slots', slots} (-1: over
//       the limit)
// or {type: 'rejected', message} for a request that cannot be carried out
// (files that cannot be placed, more standard output than it may write), or {type: 'failed', message} when the
// module stopped (it is then unusable; the page starts another worker).

import { DrawKeys, sha256, sha256Hex } from './draw_keys.js';
import { WebInflate } from './inflate.js';

/* global createVerifierModule, kModuleBase64 */

const kRunDir = '/run';
const kStdoutDevice = '/dev/lv-stdout';
const kStderrDevice = '/dev/lv-stderr';
const kProgressEveryMs = 100;
const kDrawsPerClockCheck = 2048;

// The most bytes of standard output a run may write unless it asks for
// another limit: the page keeps the whole report in memory.
const kMaxOutputBytes = 512 * 1024 * 1024;

// What the run under way has produced so far.
const current = {
  id: 0,
  maxOutputBytes: kMaxOutputBytes,
  draws: 0,
  drawsToClockCheck: kDrawsPerClockCheck,
  lastReport: 0,
  start: 0,
  stdout: [],
  stdoutBytes: 0,
  stderr: [],
  // Bytes read from the given files, and their total size.
  read: 0,
  size: 0,
};

function reportProgress() {
  const now = performance.now();
  if (now - current.lastReport < kProgressEveryMs) return;
  current.lastReport = now;
  self.postMessage({
    type: 'progress',
    id: current.id,
    draws: current.draws,
    bytes: current.stdoutBytes,
    read: current.read,
    size: current.size,
    ms: now - current.start,
  });
}

globalThis.lotteryDrawKeys = new DrawKeys(() => {
  ++current.draws;
  if (--current.drawsToClockCheck === 0) {
    current.drawsToClockCheck = kDrawsPerClockCheck;
    reportProgress();
  }
});

globalThis.lotteryInflate = new WebInflate();
globalThis.lotterySha256 = sha256;

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A character device that hands a copy of each write to `onWrite`, as
// bytes (the module writes from its signed view of memory).
function captureDevice(FS, minor, onWrite) {
  const device = FS.makedev(64, minor);
  FS.registerDevice(device, {
    open() {},
    close() {},
    read() { return 0; },
    write(stream, buffer, offset, length) {
      onWrite(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length)
          .slice());
      return length;
    },
  });
  return device;
}

const ready = createVerifierModule({
  wasmBinary: decodeBase64(kModuleBase64),
  print: () => {},
  printErr: () => {},
}).then((module) => {
  const FS = module.FS;
  openLikeASystem(FS);
  countReads(FS);
  FS.mkdev(kStdoutDevice, captureDevice(FS, 0, (chunk) => {
    if (current.stdoutBytes + chunk.length > current.maxOutputBytes) {
      // The write fails as a full disk would, so that the run ends as the
      // command line does then; its answer is the limit's error.
      current.overLimit = true;
      throw new FS.ErrnoError(kNoSpace);
    }
    current.stdout.push(chunk);
    current.stdoutBytes += chunk.length;
    reportProgress();
  }));
  FS.mkdev(kStderrDevice, captureDevice(FS, 1, (chunk) => {
    current.stderr.push(chunk);
  }));
  warmUp(module);
  return module;
});

// Runs one small draw of each kind and drops the reports, so that the
// first run the user asks for finds the code already compiled.
function warmUp(module) {
  const seed = '--seed=00112233';
  for (const args of [
    ['verify-ichiban', seed, '--issue=1', '--slot=1', '--rewards=1:2,2:3'],
    ['inspect-ichiban', seed, '--issue=1', '--rewards=1:2,2:3'],
    ['verify-unlimited', seed, '--issue=1', '--user=1', '--salt=00',
     '--weights=1:1'],
  ]) {
    runCommandLine(module, args, []);
  }
}

function concatenate(chunks) {
  let size = 0;
  for (const chunk of chunks) size += chunk.length;
  const all = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    all.set(chunk, at);
    at += chunk.length;
  }
  return all;
}

// Returns the offset of every line's first byte (a final line without a
// newline counts too).
function lineStarts(bytes) {
  let count = bytes.length > 0 && bytes[bytes.length - 1] !== 10 ? 1 : 0;
  for (let i = 0; i < bytes.length; ++i) count += bytes[i] === 10;
  const starts = new Float64Array(count);
  let line = 0;
  if (count > 0) starts[line++] = 0;
  for (let i = 0; i < bytes.length - 1; ++i) {
    if (bytes[i] === 10) starts[line++] = i + 1;
  }
  return starts;
}

const encoder = new TextEncoder();

// Packs the arguments as the module's lvRunCommandLine reads them: each a
// four-byte little-endian length, then its UTF-8 bytes.
function packArguments(args) {
  const encoded = args.map((arg) =>
    typeof arg === 'string' ? encoder.encode(arg) : arg);
  const packed = new Uint8Array(
      encoded.reduce((size, bytes) => size + 4 + bytes.length, 0));
  const view = new DataView(packed.buffer);
  let at = 0;
  for (const bytes of encoded) {
    view.setUint32(at, bytes.length, true);
    packed.set(bytes, at + 4);
    at += 4 + bytes.length;
  }
  return packed;
}

// Error numbers of the module's C library (WASI's), which the module words
// as the command line does (web/system_cause_web.cc): "file name too
// long", "no such file or directory", "not a directory".
const kNameTooLong = 37;
const kNoSpace = 51;
const kNoEntry = 44;
const kNotADirectory = 54;
// Linux's limits: bytes in one name, and in a path with its final NUL.
const kNameMax = 255;
const kPathMax = 4096;
const kOpenCreate = 0o100;  // O_CREAT

// Returns the error number that opening `path` gives on a system's disk
// holding the same files, or 0 when the path resolves there. The module's
// own file system drops "." and ".." from a path's text before looking
// anything up, ignores a slash at its end, and reads any failed lookup as
// a missing file; a system resolves a path name by name, and every name
// after another, and a slash at the end, need a directory before them.
// Names are followed through links as the module does.
function systemPathError(FS, path) {
  if (encoder.encode(path).length >= kPathMax) return kNameTooLong;
  if (path === '') return kNoEntry;
  let node = FS.lookupPath(path.startsWith('/') ? '/' : FS.cwd()).node;
  const names = path.split('/');
  for (let i = 0; i < names.length; ++i) {
    const name = names[i];
    if (name === '' && i < names.length - 1) continue;  // repeated slashes
    if (!FS.isDir(node.mode)) return kNotADirectory;
    if (name === '' || name === '.') continue;
    if (encoder.encode(name).length > kNameMax) return kNameTooLong;
    const dir = FS.getPath(node);
    const next = name === '..' ? dir.replace(/\/[^/]*$/, '') || '/'
                               : `${dir === '/' ? '' : dir}/${name}`;
    try {
      node = FS.lookupPath(next, { follow: true }).node;
    } catch {
      return kNoEntry;
    }
  }
  return 0;
}

// Makes the module's open() of an existing file resolve its path as a
// system would (see systemPathError); the module hands FS.open the path
// as the program gave it. Opens that may create a file are left alone.
function openLikeASystem(FS) {
  const open = FS.open;
  FS.open = (path, flags, ...rest) => {
    if (typeof path === 'string' && typeof flags === 'number' &&
        !(flags & kOpenCreate)) {
      const error = systemPathError(FS, path);
      if (error !== 0) throw new FS.ErrnoError(error);
    }
    return open(path, flags, ...rest);
  };
}

// Counts the bytes read from the files a run was given, for its progress.
function countReads(FS) {
  const read = FS.read;
  FS.read = (stream, ...rest) => {
    const got = read(stream, ...rest);
    if (current.inputs?.has(stream.node)) {
      current.read += got;
      reportProgress();
    }
    return got;
  };
}

// Returns the path of every file in the module's file system outside its
// devices.
function allFiles(FS, dir = '/', into = new Set()) {
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = `${dir === '/' ? '' : dir}/${name}`;
    if (path === '/dev' || path === '/proc') continue;
    let node;
    try {
      node = FS.lookupPath(path).node;
    } catch {
      continue;  // a link to nowhere
    }
    if (FS.isDir(node.mode)) allFiles(FS, path, into);
    else if (FS.isFile(node.mode)) into.add(path);
  }
  return into;
}

// A request's files could not be written where their paths say.
class PlacementError extends Error {}

// The most memory the module may have (web/CMakeLists.txt's
// MAXIMUM_MEMORY), for the words of a run that ran out of it.
const kMaxMemoryText = '2 GB';
const kOutOfMemoryWords = `the page ran out of memory (it may use at most ${kMaxMemoryText}); ` +
    'run the command line instead';

// What the module's entry points return for a run that ended in an
// exception (web/page_entry.cc).
const kOutOfMemoryStatus = -2;
const kExceptionStatus = -3;

// A run that ran out of memory, or stopped on an exception: the module is
// then given up (the page starts another worker).
class StoppedError extends Error {}

// Returns the words of anything thrown: an Error's message, never an
// object's default text ("[object WebAssembly.Exception]").
function describe(error) {
  if (error instanceof RangeError && /memory|allocation/i.test(error.message)) {
    return kOutOfMemoryWords;
  }
  if (error instanceof Error) return error.message;
  if (typeof WebAssembly.Exception === 'function' &&
      error instanceof WebAssembly.Exception) {
    return 'the verifier stopped on an error it could not report';
  }
  return typeof error === 'string' ? error : 'the verifier stopped on an unknown error';
}

// Returns memory for `size` bytes from the module; throws when it has none.
function allocate(module, size) {
  const at = module._malloc(Math.max(size, 1));
  if (at === 0) throw new StoppedError(kOutOfMemoryWords);
  return at;
}

// The answer to a run that wrote more than it may.
class OutputLimitError extends Error {
  constructor(limit) {
    super(`the report is longer than this page keeps (${limit} bytes); ` +
          'run the command line instead');
  }
}

// Returns the absolute form of `path` as seen from kRunDir.
function absolutePath(path) {
  const parts = [];
  const whole = path.startsWith('/') ? path : `${kRunDir}/${path}`;
  for (const part of whole.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `/${parts.join('/')}`;
}

// Writes the files of a run into the module's memory file system, under
// kRunDir for relative paths; returns what was made, for removeFiles.
function placeFiles(FS, files) {
  const made = { files: [], dirs: [] };
  FS.mkdir(kRunDir);
  made.dirs.push(kRunDir);
  FS.chdir(kRunDir);
  try {
    for (const [path, bytes] of files) {
      const full = absolutePath(path);
      const parts = full.split('/').slice(1, -1);
      let dir = '';
      for (const part of parts) {
        dir += `/${part}`;
        if (!FS.analyzePath(dir).exists) {
          FS.mkdir(dir);
          made.dirs.push(dir);
        }
      }
      if (FS.analyzePath(full).exists) {
        throw new Error(`${path} names a file that is already there`);
      }
      FS.writeFile(full, bytes);
      made.files.push(full);
    }
  } catch (error) {
    removeFiles(FS, made);
    throw new PlacementError(
        `cannot place the given files: ${error.message ?? error}`);
  }
  return made;
}

function removeFiles(FS, made) {
  FS.chdir('/');
  for (const file of made.files.reverse()) FS.unlink(file);
  for (const dir of made.dirs.reverse()) FS.rmdir(dir);
}

// Runs the command line with `files` in place; returns its exit status and
// leaves its output in `current`. With `terminal`, standard output is a
// terminal to the command line, which then shows every value from the
// input terminal-safe (see io/output.h); standard error never is, so no
// progress line is written into it.
function runCommandLine(module, args, files, id = 0,
                        maxOutputBytes = kMaxOutputBytes, terminal = false,
                        entry = '_lvRunCommandLine') {
  const FS = module.FS;
  Object.assign(current, {
    id,
    maxOutputBytes,
    draws: 0,
    drawsToClockCheck: kDrawsPerClockCheck,
    start: performance.now(),
    lastReport: performance.now(),
    stdout: [],
    stdoutBytes: 0,
    stderr: [],
    overLimit: false,
    read: 0,
    size: files.reduce((size, [, bytes]) => size + bytes.length, 0),
    inputs: null,
    outputs: null,
  });
  const packed = packArguments(args);
  const before = allFiles(FS);
  const made = placeFiles(FS, files);
  current.inputs = new Set(made.files.map((path) => FS.lookupPath(path).node));
  const out = FS.open(kStdoutDevice, 'w');
  const err = FS.open(kStderrDevice, 'w');
  // isatty() asks for the stream's file type, which is a character device
  // (a terminal) exactly when the stream has a `tty`.
  if (terminal) out.tty = { ops: null };
  let at = 0;
  try {
    at = allocate(module, packed.length);
    module.HEAPU8.set(packed, at);
    const status = module[entry](at, packed.length, out.fd, err.fd);
    if (status === kOutOfMemoryStatus) throw new StoppedError(kOutOfMemoryWords);
    if (status === kExceptionStatus) {
      throw new StoppedError('the verifier stopped on an error it could not report');
    }
    return status;
  } finally {
    if (at !== 0) module._free(at);
    FS.close(out);
    FS.close(err);
    current.inputs = null;
    current.outputs = takeOutputs(FS, before, made);
    removeFiles(FS, made);
  }
}

// Reads and removes the files a run wrote: those that neither were there
// before it nor were given to it.
function takeOutputs(FS, before, made) {
  const given = new Set(made.files);
  const outputs = new Map();
  for (const path of allFiles(FS)) {
    if (before.has(path) || given.has(path)) continue;
    // The module's umask() gives no permission to the files it makes.
    FS.chmod(path, 0o600);
    outputs.set(path.startsWith(`${kRunDir}/`)
        ? path.slice(kRunDir.length + 1) : path, FS.readFile(path));
    FS.unlink(path);
  }
  return outputs;
}

function run(module, request) {
  let status;
  try {
    status = runCommandLine(
        module, request.args, request.files, request.id,
        request.maxOutputBytes, request.terminal,
        request.type === 'audit' ? '_lvRunAudit' : '_lvRunCommandLine');
  } catch (error) {
    if (!(error instanceof PlacementError)) throw error;
    self.postMessage({ type: 'rejected', id: request.id,
                       message: error.message });
    return;
  }
  if (current.overLimit) {
    current.stdout = [];
    current.stderr = [];
    current.outputs = null;
    self.postMessage({ type: 'rejected', id: request.id,
                       message: new OutputLimitError(request.maxOutputBytes ??
                                                     kMaxOutputBytes).message });
    return;
  }
  const stdout = concatenate(current.stdout);
  const stderr = concatenate(current.stderr);
  current.stdout = [];
  current.stderr = [];
  const answer = { type: 'done', id: request.id, stdout, stderr, status };
  const transfer = [stdout.buffer, stderr.buffer];
  if (request.type === 'audit') {
    answer.outputs = current.outputs;
    for (const bytes of current.outputs.values()) transfer.push(bytes.buffer);
  }
  current.outputs = null;
  if (request.lineIndex) {
    answer.lineStarts = lineStarts(stdout);
    transfer.push(answer.lineStarts.buffer);
  }
  self.postMessage(answer, transfer);
}

// Answers with the SHA-256 of a seed's text: the given one, or the one a
// receipt names (found: false when the seed is empty or the receipt does
// not decode).
function seedHash(module, request) {
  let seed = request.seed === undefined ? undefined
                                        : encoder.encode(request.seed);
  if (request.receipt !== undefined) {
    const bytes = request.receipt;
    const at = allocate(module, bytes.length + 8);
    try {
      module.HEAPU8.set(bytes, at);
      const lengthAt = at + bytes.length + ((4 - (bytes.length % 4)) % 4);
      const text = module._lvReceiptSeed(at, bytes.length, lengthAt);
      if (text !== 0) {
        const length = module.HEAPU32[lengthAt >> 2];
        seed = module.HEAPU8.slice(text, text + length);
      }
    } finally {
      module._free(at);
    }
  }
  const found = seed !== undefined && seed.length > 0;
  self.postMessage({
    type: 'seed-hash',
    id: request.id,
    found,
    hash: found ? sha256Hex(seed) : '',
  });
}

function limits(module, request) {
  self.postMessage({ type: 'limits', id: request.id,
                     maxReceiptBytes: module._lvMaxReceiptBytes() });
}

function poolSlots(module, request) {
  const bytes = encoder.encode(request.rewards);
  const at = allocate(module, bytes.length);
  try {
    module.HEAPU8.set(bytes, at);
    const slots = module._lvPoolSlots(at, bytes.length);
    self.postMessage({ type: 'pool-slots', id: request.id, slots });
  } finally {
    module._free(at);
  }
}

self.onmessage = async (event) => {
  const request = event.data;
  let module;
  try {
    module = await ready;
  } catch (error) {
    self.postMessage({ type: 'failed', id: request.id,
                       message: `the verifier did not load: ${describe(error)}` });
    return;
  }
  try {
    if (request.type === 'run' || request.type === 'audit') {
      // The page may hand over files (Blobs) unread: they are read here,
      // off the page's thread.
      for (const entry of request.files) {
        if (entry[1] instanceof Blob) {
          entry[1] = new Uint8Array(await entry[1].arrayBuffer());
        }
      }
      run(module, request);
    }
    else if (request.type === 'seed-hash') seedHash(module, request);
    else if (request.type === 'pool-slots') poolSlots(module, request);
    else if (request.type === 'limits') limits(module, request);
  } catch (error) {
    self.postMessage({ type: 'failed', id: request.id, message: describe(error) });
  }
};

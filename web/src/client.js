// The page's side of the worker (src/worker.js): sends it requests one
// after another and hands back its answers as promises. A worker whose
// module stopped, or that the user stopped, is replaced by a fresh one; a
// worker that never loaded is not, and every request fails from then on.

export class VerifierClient {
  // `source` is the worker's script text.
  constructor(source) {
    this.blob = new Blob([source], { type: 'text/javascript' });
    this.nextId = 1;
    this.pending = new Map();  // id -> {resolve, reject, onProgress}
    this.broken = null;  // why no worker can run, once that is known
    this.start();
  }

  start() {
    const url = URL.createObjectURL(this.blob);
    this.worker = new Worker(url);
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.replace(`the verifier's worker failed: ${event.message}`);
    };
    // The module loads as the worker starts; this first request resolves
    // once it can run.
    this.loaded = false;
    this.ready = this.request({ type: 'limits' })
        .then((limits) => {
          this.loaded = true;
          return limits;
        })
        .finally(() => URL.revokeObjectURL(url));
    this.ready.catch(() => {});  // callers see the failure on their own
  }

  // Ends the worker and every request still open, then starts another if
  // this one had loaded.
  replace(reason) {
    this.worker.terminate();
    if (!this.loaded) this.broken = reason;
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const { reject } of pending) reject(new Error(reason));
    if (this.broken === null) this.start();
  }

  request(message, transfer = [], onProgress = null) {
    if (this.broken !== null) return Promise.reject(new Error(this.broken));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      this.worker.postMessage({ ...message, id }, transfer);
    });
  }

  receive(message) {
    const waiting = this.pending.get(message.id);
    if (waiting === undefined) return;
    if (message.type === 'progress') {
      if (waiting.onProgress) waiting.onProgress(message);
      return;
    }
    this.pending.delete(message.id);
    if (message.type === 'failed') {
      waiting.reject(new Error(message.message));
      this.replace(this.loaded ? 'the verifier stopped' : message.message);
    } else if (message.type === 'rejected') {
      waiting.reject(new Error(message.message));
    } else {
      waiting.resolve(message);
    }
  }

  // Runs the command line; resolves to the worker's 'done' answer.
  run(args, files, { lineIndex = false, onProgress = null, maxOutputBytes,
                     terminal = false } = {}) {
    return this.request({ type: 'run', args, files, lineIndex,
                          maxOutputBytes, terminal }, [], onProgress);
  }

  // Runs lottery_audit; resolves to the worker's 'done' answer, whose
  // `outputs` holds the files the audit wrote.
  // `transfer` lists buffers of `files` that move to the worker rather
  // than being copied (they are empty here afterwards).
  audit(args, files, { onProgress = null, maxOutputBytes, transfer = [] } = {}) {
    return this.request({ type: 'audit', args, files, maxOutputBytes },
                        transfer, onProgress);
  }

  // Resolves to {found, hash}: the SHA-256 (hex) of `seed`, or of the seed
  // that the receipt bytes name.
  seedHash({ seed, receipt }) {
    return this.request({ type: 'seed-hash', seed, receipt });
  }

  // Resolves to the module's limits, once it has loaded:
  // {maxReceiptBytes}, the largest receipt file the command line reads.
  async limits() {
    const { maxReceiptBytes } = await this.ready;
    return { maxReceiptBytes };
  }

  // Resolves to the number of slots a reward list fills (-1: more than
  // the draws accept).
  async poolSlots(rewards) {
    return (await this.request({ type: 'pool-slots', rewards })).slots;
  }

  // Stops the run under way, if any.
  stop() {
    if (this.loaded && this.pending.size > 0) this.replace('stopped');
  }
}

// Checks the arguments of lotteryVerifier.run and .audit and returns them
// as the worker takes them: args as strings or bytes, files as [path, bytes]
// pairs, and options.maxOutputBytes.
export function checkRunInput(args, files, options = {}) {
  if (!Array.isArray(args)) throw new TypeError('args must be an array');
  const checkedArgs = args.map((arg, i) => {
    if (typeof arg === 'string') return arg;
    if (arg instanceof Uint8Array) return arg.slice();
    throw new TypeError(`args[${i}] must be a string or a Uint8Array`);
  });
  const entries = files == null ? []
      : files instanceof Map ? [...files.entries()] : Object.entries(files);
  const checkedFiles = entries.map(([path, bytes]) => {
    if (typeof path !== 'string' || path === '' || path.includes('\0')) {
      throw new TypeError(`files: ${JSON.stringify(path)} is not a path`);
    }
    if (bytes instanceof Uint8Array) return [path, bytes.slice()];
    if (bytes instanceof ArrayBuffer) return [path, new Uint8Array(bytes)];
    throw new TypeError(`files[${JSON.stringify(path)}] must be a Uint8Array`);
  });
  const limit = options.maxOutputBytes;
  if (limit !== undefined && !(Number.isSafeInteger(limit) && limit >= 0)) {
    throw new TypeError('maxOutputBytes must be a whole number of bytes');
  }
  return { args: checkedArgs, files: checkedFiles, maxOutputBytes: limit };
}

// Keyed HMAC-SHA-256 for the WebAssembly build's DrawKey, on @noble/hashes.
// Each key is prepared once (its padded inner and outer blocks absorbed) and
// named by a handle; each message clones that state into one reused
// instance, so a draw value allocates nothing and never re-derives the key.

import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';

const kKeyBlockBytes = 64;

export class DrawKeys {
  // `onDraw` is called after every draw value with no arguments; it lets
  // the worker count them for its progress reports.
  constructor(onDraw = () => {}) {
    this.onDraw = onDraw;
    this.prepared = [];  // handle -> keyed HMAC, or null once released
    this.released = [];  // handles free for reuse
    this.work = null;  // the instance each message is hashed with
    this.digest = new Uint8Array(32);
    this.message = new Uint8Array(64);
    this.messageViews = [];  // length -> this.message.subarray(0, length)
  }

  // Prepares the key heap[key, key + size); writes its 64-byte key block
  // (the key, or its SHA-256 digest, padded with zeros) at heap[block] and
  // returns its handle.
  prepare(heap, key, size, block) {
    const keyBytes = heap.slice(key, key + size);
    const blockBytes = size > kKeyBlockBytes ? sha256(keyBytes) : keyBytes;
    heap.fill(0, block, block + kKeyBlockBytes);
    heap.set(blockBytes, block);
    const state = hmac.create(sha256, keyBytes);
    keyBytes.fill(0);
    const handle = this.released.length > 0 ? this.released.pop()
                                            : this.prepared.length;
    this.prepared[handle] = state;
    return handle;
  }

  // Returns bytes 0-3 of HMAC(key of handle, heap[message, message + size])
  // as a big-endian number and stores bytes 4-7 read the same way at
  // heap[low] (four bytes, little-endian as the module reads them).
  prefix(heap, handle, message, size, low) {
    const work = this.prepared[handle]._cloneInto(this.work);
    this.work = work;
    work.update(this.copyMessage(heap, message, size));
    const d = this.digest;
    work.digestInto(d);
    heap[low] = d[7];
    heap[low + 1] = d[6];
    heap[low + 2] = d[5];
    heap[low + 3] = d[4];
    this.onDraw();
    return ((d[0] << 24) | (d[1] << 16) | (d[2] << 8) | d[3]) >>> 0;
  }

  release(handle) {
    this.prepared[handle].destroy();
    this.prepared[handle] = null;
    this.released.push(handle);
  }

  // Copies heap[at, at + size) into the message buffer and returns a view of
  // exactly those bytes; the views are made once per length.
  copyMessage(heap, at, size) {
    if (size > this.message.length) {
      let capacity = this.message.length;
      while (capacity < size) capacity *= 2;
      this.message = new Uint8Array(capacity);
      this.messageViews = [];
    }
    const message = this.message;
    for (let i = 0; i < size; ++i) message[i] = heap[at + i];
    let view = this.messageViews[size];
    if (view === undefined) {
      view = message.subarray(0, size);
      this.messageViews[size] = view;
    }
    return view;
  }
}

// Returns the SHA-256 digest of `bytes` in lower-case hexadecimal.
export function sha256Hex(bytes) {
  return Array.from(sha256(bytes), (b) => b.toString(16).padStart(2, '0'))
      .join('');
}

export { sha256 };

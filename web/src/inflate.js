// zlib's inflate on the WebAssembly module's memory, for the gzip ledgers
// of the audit (see web/zlib_web.cc): pako, a port of zlib's C code, keeps
// each stream's state; the module's bytes are read and written in place.

import { ZStream, zlibInflate, zlibInflateEnd, zlibInflateInit2,
         zlibInflateReset } from 'pako';

const encoder = new TextEncoder();

export class WebInflate {
  constructor() {
    this.streams = new Map();  // handle -> ZStream
    this.nextHandle = 1;
  }

  open(windowBits) {
    const stream = new ZStream();
    if (zlibInflateInit2(stream, windowBits) !== 0) return 0;
    const handle = this.nextHandle++;
    this.streams.set(handle, stream);
    return handle;
  }

  // Inflates heap[input, input + availIn) into heap[output, output +
  // availOut); stores the bytes read and written at `counts` (two 32-bit
  // words) and returns zlib's code.
  run(heap, handle, input, availIn, output, availOut, flush, counts) {
    const stream = this.streams.get(handle);
    Object.assign(stream, {
      input: heap, next_in: input, avail_in: availIn,
      output: heap, next_out: output, avail_out: availOut, msg: '',
    });
    const code = zlibInflate(stream, flush);
    const words = new Uint32Array(heap.buffer, counts, 2);
    words[0] = stream.next_in - input;
    words[1] = stream.next_out - output;
    stream.input = stream.output = null;
    return code;
  }

  reset(handle) { return zlibInflateReset(this.streams.get(handle)); }

  close(handle) {
    zlibInflateEnd(this.streams.get(handle));
    this.streams.delete(handle);
  }

  // Writes the stream's last message, NUL-terminated, into heap[buffer,
  // buffer + capacity); returns its length.
  message(heap, handle, buffer, capacity) {
    const text = this.streams.get(handle).msg;
    if (!text) return 0;
    const bytes = encoder.encode(text).subarray(0, capacity - 1);
    heap.set(bytes, buffer);
    heap[buffer + bytes.length] = 0;
    return bytes.length;
  }
}

// The page's keyed HMAC-SHA-256 (web/src/draw_keys.js) on its own, as the
// WebAssembly module calls it: key and message in the module's memory, the
// first eight bytes of the MAC back as a high word and a stored low word.
// Run: node --test tests/web/draw_keys_test.mjs (after npm ci in web/).

import assert from 'node:assert/strict';
import { createHash, createHmac } from 'node:crypto';
import { test } from 'node:test';

import { DrawKeys } from '../../web/src/draw_keys.js';

// A stand-in for the module's memory, with a key, a message, a key block and
// a low word at fixed places.
const kKeyAt = 1000;
const kMessageAt = 5000;
const kBlockAt = 9000;
const kLowAt = 9100;

function prefixOf(keys, handle, heap, message) {
  heap.set(message, kMessageAt);
  const high = keys.prefix(heap, handle, kMessageAt, message.length, kLowAt);
  const low = new DataView(heap.buffer).getUint32(kLowAt, true);
  return (BigInt(high) << 32n) | BigInt(low);
}

function prepare(keys, heap, key) {
  heap.set(key, kKeyAt);
  return keys.prepare(heap, kKeyAt, key.length, kBlockAt);
}

const bytes = (text) => Buffer.from(text, 'latin1');

// The first eight bytes of RFC 4231's HMAC-SHA-256 test cases 1, 2, 3, 6
// and 7, as in tests/verify/draw_value_test.cc.
test('prefixes match RFC 4231', () => {
  const longKey = Buffer.alloc(131, 0xaa);
  const cases = [
    [Buffer.alloc(20, 0x0b), bytes('Hi There'), 0xb0344c61d8db3853n],
    [bytes('Jefe'), bytes('what do ya want for nothing?'), 0x5bdcc146bf60754en],
    [Buffer.alloc(20, 0xaa), Buffer.alloc(50, 0xdd), 0x773ea91e36800e46n],
    [longKey, bytes('Test Using Larger Than Block-Size Key - Hash Key First'),
     0x60e431591ee0b67fn],
    [longKey, bytes('This is a test using a larger than block-size key and a larger ' +
                    'than block-size data. The key needs to be hashed before being ' +
                    'used by the HMAC algorithm.'), 0x9b09ffa71b942fcbn],
  ];
  const heap = new Uint8Array(1 << 14);
  const keys = new DrawKeys();
  for (const [key, message, want] of cases) {
    const handle = prepare(keys, heap, key);
    assert.equal(prefixOf(keys, handle, heap, message), want, message.toString('latin1'));
    keys.release(handle);
  }
});

test('key blocks are the key, or its SHA-256 digest, padded with zeros', () => {
  const heap = new Uint8Array(1 << 14);
  const keys = new DrawKeys();
  for (const size of [0, 1, 32, 64, 65, 131]) {
    const key = Buffer.alloc(size, 0x5a);
    heap.fill(0xff, kBlockAt, kBlockAt + 64);
    keys.release(prepare(keys, heap, key));
    const want = Buffer.alloc(64);
    (size > 64 ? createHash('sha256').update(key).digest() : key).copy(want);
    assert.deepEqual(Buffer.from(heap.subarray(kBlockAt, kBlockAt + 64)), want, `size ${size}`);
  }
});

// Messages of every length up to 300 bytes, alternating between two keys
// whose handles were reused, against node's HMAC (OpenSSL).
test('every message length and interleaved keys agree with node\'s HMAC', () => {
  const heap = new Uint8Array(1 << 14);
  let draws = 0;
  const keys = new DrawKeys(() => ++draws);
  keys.release(prepare(keys, heap, bytes('released first')));
  const keyA = bytes('ddeeff00112233445566778899aabbcc');
  const keyB = Buffer.alloc(100, 7);
  const handleA = prepare(keys, heap, keyA);
  const handleB = prepare(keys, heap, keyB);
  assert.notEqual(handleA, handleB);
  for (let length = 0; length <= 300; ++length) {
    const message = Buffer.alloc(length);
    for (let i = 0; i < length; ++i) message[i] = (i * 37 + length) & 0xff;
    for (const [handle, key] of [[handleA, keyA], [handleB, keyB]]) {
      const want = createHmac('sha256', key).update(message).digest().readBigUInt64BE(0);
      assert.equal(prefixOf(keys, handle, heap, message), want, `length ${length}`);
    }
  }
  assert.equal(draws, 2 * 301);
});

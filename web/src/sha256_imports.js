// The function that web/sha256_web.cc imports: SHA-256 of the module's
// bytes, by the hash library that the worker sets as globalThis.lotterySha256
// (src/draw_keys.js) before the module starts.
mergeInto(LibraryManager.library, {
  lv_sha256: function(data, size, digest) {
    HEAPU8.set(globalThis.lotterySha256(HEAPU8.subarray(data, data + size)),
               digest);
  },
});

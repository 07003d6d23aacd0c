// The functions that web/zlib_web.cc imports: zlib's inflate on the
// module's memory, by the zlib port that the worker sets as
// globalThis.lotteryInflate (src/inflate.js) before the module starts.
mergeInto(LibraryManager.library, {
  lv_inflate_open: function(windowBits) {
    return globalThis.lotteryInflate.open(windowBits);
  },
  lv_inflate_run: function(handle, input, availIn, output, availOut, flush,
                           counts) {
    return globalThis.lotteryInflate.run(HEAPU8, handle, input, availIn,
                                         output, availOut, flush, counts);
  },
  lv_inflate_reset: function(handle) {
    return globalThis.lotteryInflate.reset(handle);
  },
  lv_inflate_close: function(handle) {
    globalThis.lotteryInflate.close(handle);
  },
  lv_inflate_message: function(handle, buffer, capacity) {
    return globalThis.lotteryInflate.message(HEAPU8, handle, buffer,
                                             capacity);
  },
});

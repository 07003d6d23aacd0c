// The functions that the WebAssembly build's DrawKey imports (see
// tools/lottery_verifier/verify/draw_key_web.cc). They hand the module's
// memory to the keyed HMACs in src/draw_keys.js, which the worker sets as
// globalThis.lotteryDrawKeys before the module starts.
mergeInto(LibraryManager.library, {
  lv_draw_key_prepare: function(key, size, block) {
    return globalThis.lotteryDrawKeys.prepare(HEAPU8, key, size, block);
  },
  lv_draw_key_prefix: function(handle, message, size, low) {
    return globalThis.lotteryDrawKeys.prefix(HEAPU8, handle, message, size,
                                             low);
  },
  lv_draw_key_release: function(handle) {
    globalThis.lotteryDrawKeys.release(handle);
  },
});

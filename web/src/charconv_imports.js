// The function that the WebAssembly build's std::to_chars of doubles
// imports (web/wasm_charconv.h): the shortest digits of a double, from the
// JavaScript engine. Number.prototype.toExponential() without a count
// writes the fewest significant digits that read back as the same double,
// and the engines write the nearest of those, as std::to_chars does (which
// tests/web/shortest_doubles_test.mjs checks against the native library).
mergeInto(LibraryManager.library, {
  // Writes the digits of value = d.ddd * 10^e into digits[0, n) and e at
  // *exponent; returns n (at most 17). Requires: value finite, positive.
  lv_shortest_digits: function(value, digits, exponent) {
    const text = value.toExponential();  // d[.ddd]e±x
    const at = text.indexOf('e');
    let n = 0;
    for (let i = 0; i < at; ++i) {
      const c = text.charCodeAt(i);
      if (c !== 46) HEAPU8[digits + n++] = c;  // not the '.'
    }
    HEAP32[exponent >> 2] = Number(text.slice(at + 1));
    return n;
  },
});

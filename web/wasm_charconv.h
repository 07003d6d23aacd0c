// Floating-point std::to_chars and std::from_chars for the WebAssembly
// build, whose C++ library (Emscripten's libc++) has them for integers
// only, and std::bit_cast, which it lacks. Included before every source of
// that build (web/wasm_deps.cmake).
//
// to_chars(first, last, double) writes, as the standard asks, the fewest
// significant digits that read back as the same double (of those, the
// nearest), in fixed notation unless scientific ("1e+20", "5e-04") is
// shorter. The digits come from the page's JavaScript engine, the exact
// integer of a large value in fixed notation from printf's %.0f.
// from_chars(first, last, double&) reads the general format (no leading
// blank or plus sign, no hexadecimal); a value beyond a double's range,
// or that underflows to zero, gives result_out_of_range and leaves the
// value unchanged.

#ifndef LOTTERY_VERIFIER_WEB_WASM_CHARCONV_H_
#define LOTTERY_VERIFIER_WEB_WASM_CHARCONV_H_

#ifdef __cplusplus

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

// From the page's JavaScript engine (web/src/charconv_imports.js): writes
// the fewest significant digits that read back as `value`, the nearest of
// those to it, into digits[0, n) and the exponent e of value = d.ddd *
// 10^e into *exponent; returns n (at most 17).
// Requires: value finite and positive.
extern "C" int lv_shortest_digits(double value, char* digits, int* exponent);

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}
#endif

namespace lv_wasm {

// Digits d[0..n) and exponent e of v = d.ddd * 10^e: the fewest that read
// back as v, and of those the nearest to v.
// Requires: v finite and positive.
inline int shortestDigits(double v, char* digits, int* exponent) {
  return lv_shortest_digits(v, digits, exponent);
}

}  // namespace lv_wasm

// As the standard asks of to_chars without a format: the shorter of the
// fixed and scientific forms of the fewest digits that read back (fixed
// where both are as long). Fixed notation of a value whose digits end
// before its units writes every digit of its exact integer value, as
// printf's %.0f does ("123456789012345683968", not "...680000").
inline to_chars_result to_chars(char* first, char* last, double value) {
  std::string text;
  if (std::signbit(value)) text += '-';
  const double magnitude = std::fabs(value);
  if (std::isnan(value)) {
    text += "nan";
  } else if (std::isinf(value)) {
    text += "inf";
  } else if (magnitude == 0) {
    text += '0';
  } else {
    char digits[24];
    int exponent = 0;
    const int n = lv_wasm::shortestDigits(magnitude, digits, &exponent);
    std::string scientific(digits, 1);
    if (n > 1) scientific.append(".").append(digits + 1, n - 1);
    const int exponentMagnitude = exponent < 0 ? -exponent : exponent;
    scientific += exponent < 0 ? "e-" : "e+";
    if (exponentMagnitude < 10) scientific += '0';
    scientific += std::to_string(exponentMagnitude);
    // Fixed notation's length, the same for its digits with zeros after
    // them as for the exact integer it then writes.
    const std::size_t fixedLength =
        exponent >= 0 ? static_cast<std::size_t>(std::max(n, exponent + 1) +
                                                 (exponent + 1 < n ? 1 : 0))
                      : static_cast<std::size_t>(n + 1 - exponent);
    if (fixedLength > scientific.size()) {
      text += scientific;
    } else if (exponent + 1 >= n) {
      char whole[32];  // at most 22 digits: scientific is shorter beyond
      std::snprintf(whole, sizeof whole, "%.0f", magnitude);
      text += whole;
    } else if (exponent >= 0) {
      text.append(digits, exponent + 1).append(".");
      text.append(digits + exponent + 1, n - exponent - 1);
    } else {
      text += "0.";
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text.append(digits, n);
    }
  }
  if (text.size() > static_cast<std::size_t>(last - first)) {
    return {last, errc::value_too_large};
  }
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), errc()};
}

inline from_chars_result from_chars(const char* first, const char* last,
                                    double& value) {
  const char* at = first;
  const bool negative = at < last && *at == '-';
  if (negative) ++at;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  auto startsWithWord = [&](const char* p, const char* word) {
    for (; *word != 0; ++p, ++word) {
      if (p >= last || lower(*p) != *word) return false;
    }
    return true;
  };
  const char* end = at;
  if (startsWithWord(at, "inf")) {
    end = at + (startsWithWord(at, "infinity") ? 8 : 3);
  } else if (startsWithWord(at, "nan")) {
    end = at + 3;
    if (end < last && *end == '(') {
      const char* p = end + 1;
      while (p < last &&
             (isDigit(*p) || (lower(*p) >= 'a' && lower(*p) <= 'z') ||
              *p == '_')) {
        ++p;
      }
      if (p < last && *p == ')') end = p + 1;
    }
  } else {
    bool anyDigit = false;
    while (end < last && isDigit(*end)) {
      ++end;
      anyDigit = true;
    }
    if (end < last && *end == '.') {
      ++end;
      while (end < last && isDigit(*end)) {
        ++end;
        anyDigit = true;
      }
    }
    if (!anyDigit) return {first, errc::invalid_argument};
    if (end < last && (*end == 'e' || *end == 'E')) {
      const char* p = end + 1;
      if (p < last && (*p == '+' || *p == '-')) ++p;
      if (p < last && isDigit(*p)) {
        while (p < last && isDigit(*p)) ++p;
        end = p;
      }
    }
  }
  const std::string text(first, end);
  errno = 0;
  const double parsed = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE) {
    bool nonzeroDigit = false;
    for (const char* p = at; p < end && *p != 'e' && *p != 'E'; ++p) {
      nonzeroDigit = nonzeroDigit || (*p >= '1' && *p <= '9');
    }
    if (std::isinf(parsed) || (parsed == 0 && nonzeroDigit)) {
      return {end, errc::result_out_of_range};
    }
  }
  value = parsed;
  return {end, errc()};
}

}  // namespace std

#endif  // __cplusplus

#endif  // LOTTERY_VERIFIER_WEB_WASM_CHARCONV_H_

// Floating-point std::to_chars and std::from_chars for the WebAssembly
// build, whose C++ library (Emscripten's libc++) has them for integers
// only, and std::bit_cast, which it lacks. Included before every source of
// that build (web/wasm_deps.cmake).
//
// to_chars(first, last, double) writes, as the standard asks, the fewest
// significant digits that read back as the same double (of those, the
// nearest), in fixed notation unless scientific ("1e+20", "5e-04") is
// shorter. The digits come from the C library's correctly rounded printf
// at each precision in turn, checked by reading them back with strtod.
// from_chars(first, last, double&) reads the general format (no leading
// blank or plus sign, no hexadecimal); a value beyond a double's range,
// or that underflows to zero, gives result_out_of_range and leaves the
// value unchanged.

#ifndef LOTTERY_VERIFIER_WEB_WASM_CHARCONV_H_
#define LOTTERY_VERIFIER_WEB_WASM_CHARCONV_H_

#ifdef __cplusplus

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}
#endif

namespace lv_wasm {

// Digits d[0..n) and exponent e of v = d.ddd * 10^e, the shortest that
// read back as v. Requires: v finite and positive.
inline int shortestDigits(double v, char* digits, int* exponent) {
  char text[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, v);
    // text is d[.ddd]e±XX
    char* e = std::strchr(text, 'e');
    int n = 0;
    for (char* c = text; c < e; ++c) {
      if (*c != '.') digits[n++] = *c;
    }
    int exp10 = std::atoi(e + 1);
    if (std::strtod(text, nullptr) == v) {
      *exponent = exp10;
      return n;
    }
    // The nearest digits at this precision do not read back; one step up
    // or down in the last digit may, where v's interval is lopsided.
    for (int step : {1, -1}) {
      char candidate[40];
      std::memcpy(candidate, digits, static_cast<std::size_t>(n));
      int at = n - 1;
      int e2 = exp10;
      while (at >= 0) {
        char& d = candidate[at];
        if (step > 0 && d < '9') {
          ++d;
          break;
        }
        if (step < 0 && d > '0') {
          --d;
          break;
        }
        d = step > 0 ? '0' : '9';
        --at;
      }
      if (at < 0) continue;  // carried out of the digits: not this length
      if (candidate[0] == '0') continue;
      std::string number(candidate, static_cast<std::size_t>(n));
      number.insert(1, ".");
      number += "e" + std::to_string(e2);
      if (std::strtod(number.c_str(), nullptr) == v) {
        std::memcpy(digits, candidate, static_cast<std::size_t>(n));
        *exponent = e2;
        return n;
      }
    }
  }
  std::snprintf(text, sizeof text, "%.16e", v);
  char* e = std::strchr(text, 'e');
  int n = 0;
  for (char* c = text; c < e; ++c) {
    if (*c != '.') digits[n++] = *c;
  }
  *exponent = std::atoi(e + 1);
  return n;
}

}  // namespace lv_wasm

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
    std::string fixed;
    if (exponent >= 0) {
      if (exponent + 1 >= n) {
        fixed.assign(digits, n);
        fixed.append(static_cast<std::size_t>(exponent + 1 - n), '0');
      } else {
        fixed.assign(digits, exponent + 1);
        fixed.append(".").append(digits + exponent + 1, n - exponent - 1);
      }
    } else {
      fixed = "0.";
      fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
      fixed.append(digits, n);
    }
    text += fixed.size() <= scientific.size() ? fixed : scientific;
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

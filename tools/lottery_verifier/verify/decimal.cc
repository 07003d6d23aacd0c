#include "tools/lottery_verifier/verify/decimal.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace lottery_verifier {
namespace {

// Fraction digits are made 19 at a time: a remainder below 2^64 times
// 10^19 still fits in 128 bits.
constexpr int kChunkDigits = 19;
constexpr std::uint64_t kChunkScale = 10'000'000'000'000'000'000u;

// Appends `value` (below kChunkScale) as exactly kChunkDigits digits.
void appendChunk(std::uint64_t value, std::string* out) {
  char digits[kChunkDigits];
  for (int i = kChunkDigits - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out->append(digits, kChunkDigits);
}

// Adds one unit in the last place of the digit string; returns true when a
// carry leaves its first digit (all nines became zeros).
bool incrementDigits(std::string* digits) {
  for (auto it = digits->rbegin(); it != digits->rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  return true;
}

}  // namespace

std::string formatDecimal(Uint128 value) {
  char buffer[40];
  char* end = buffer + sizeof buffer;
  char* pos = end;
  do {
    *--pos = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(pos, end);
}

std::string formatRatio(Uint128 num, Uint128 den, int significantDigits) {
  assert(den > 0 && den <= (Uint128{1} << 64));
  assert(significantDigits >= 1 && significantDigits <= 38);
  const auto wanted = static_cast<std::size_t>(significantDigits);
  // digits holds the integer part, then the fraction made so far.
  std::string digits = formatDecimal(num / den);
  std::size_t pointAt = digits.size();
  Uint128 rem = num % den;
  std::size_t first = digits.find_first_not_of('0');
  while (rem != 0 &&
         (first == std::string::npos || digits.size() <= first + wanted)) {
    rem *= kChunkScale;
    appendChunk(static_cast<std::uint64_t>(rem / den), &digits);
    rem %= den;
    if (first == std::string::npos) first = digits.find_first_not_of('0');
  }
  if (first == std::string::npos) return "0";
  const std::size_t cut = first + wanted;
  if (digits.size() > cut) {
    const char roundDigit = digits[cut];
    const bool beyondHalf =
        rem != 0 || digits.find_first_not_of('0', cut + 1) != std::string::npos;
    digits.resize(cut);
    const bool odd = (digits.back() - '0') % 2 == 1;
    if (roundDigit > '5' || (roundDigit == '5' && (beyondHalf || odd))) {
      if (incrementDigits(&digits)) {
        digits.insert(digits.begin(), '1');
        ++pointAt;
      }
    }
  }
  if (digits.size() < pointAt) digits.resize(pointAt, '0');
  std::string text = digits.substr(0, pointAt);
  const std::size_t lastNonZero = digits.find_last_not_of('0');
  if (lastNonZero != std::string::npos && lastNonZero >= pointAt) {
    text += '.';
    text.append(digits, pointAt, lastNonZero + 1 - pointAt);
  }
  return text;
}

}  // namespace lottery_verifier

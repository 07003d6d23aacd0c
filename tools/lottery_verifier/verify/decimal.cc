#include "tools/lottery_verifier/verify/decimal.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace lottery_verifier {
namespace {

// Fraction digits are made 19 at a time: a remainder below 2^64 times
// 10^19 still fits in 128 bits.
constexpr int kChunkDigits = 19;
constexpr std::uint64_t kChunkScale = 10'000'000'000'000'000'000u;

// Room for the digits formatRatio makes: at most 39 of the integer part;
// past the point, the first significant digit comes within 20 digits (the
// ratio is at least 2^-64) and at most 38 more are wanted, plus one chunk.
constexpr std::size_t kRatioDigits = 39 + 20 + 38 + 2 * kChunkDigits;

// Writes `value` (below kChunkScale) as exactly kChunkDigits digits.
char* writeChunk(std::uint64_t value, char* out) {
  char digits[kChunkDigits];
  char* end = std::to_chars(digits, digits + kChunkDigits, value).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  std::memset(out, '0', kChunkDigits - length);
  std::memcpy(out + (kChunkDigits - length), digits, length);
  return out + kChunkDigits;
}

// Writes the decimal digits of `value` without leading zeros; returns the
// end. Requires: room for 39 digits.
char* writeDecimal(Uint128 value, char* out) {
  if (value <= UINT64_MAX) {
    return std::to_chars(out, out + 20, static_cast<std::uint64_t>(value)).ptr;
  }
  // The low 19 digits, then the rest: two 128-bit divisions at most.
  out = writeDecimal(value / kChunkScale, out);
  return writeChunk(static_cast<std::uint64_t>(value % kChunkScale), out);
}

// Adds one unit in the last place of digits [first, last); returns true when
// a carry leaves the first digit (all nines became zeros).
bool incrementDigits(char* first, char* last) {
  while (last != first) {
    --last;
    if (*last != '9') {
      ++*last;
      return false;
    }
    *last = '0';
  }
  return true;
}

// Division by a fixed denominator, by shifts when it is a power of two (the
// size of a value space), which spares the slow 128-bit division.
class Divisor {
 public:
  explicit Divisor(Uint128 den) : den_(den) {
    if ((den & (den - 1)) != 0) {
      shift_ = -1;
    } else if (const auto low = static_cast<std::uint64_t>(den); low != 0) {
      shift_ = std::countr_zero(low);
    } else {
      shift_ = 64;  // den <= 2^64
    }
  }
  Uint128 Quotient(Uint128 num) const {
    return shift_ >= 0 ? num >> shift_ : num / den_;
  }
  Uint128 Remainder(Uint128 num) const {
    return shift_ >= 0 ? num & (den_ - 1) : num % den_;
  }

 private:
  Uint128 den_;
  int shift_ = 0;
};

}  // namespace

void appendDecimal(Uint128 value, std::string* out) {
  char buffer[40];
  out->append(buffer, writeDecimal(value, buffer));
}

std::string formatDecimal(Uint128 value) {
  std::string text;
  appendDecimal(value, &text);
  return text;
}

std::string formatRatio(Uint128 num, Uint128 den, int significantDigits) {
  std::string text;
  appendRatio(num, den, significantDigits, &text);
  return text;
}

void appendRatio(Uint128 num, Uint128 den, int significantDigits,
                 std::string* out) {
  assert(den > 0 && den <= (Uint128{1} << 64));
  assert(significantDigits >= 1 && significantDigits <= 38);
  if (num == 0) {
    out->push_back('0');
    return;
  }
  const auto wanted = static_cast<std::size_t>(significantDigits);
  // digits[1, end) holds the integer part, then the fraction made so far;
  // digits[0] is room for a carry out of the first digit.
  char digits[1 + kRatioDigits];
  char* const start = digits + 1;
  const Divisor divisor(den);
  char* end = writeDecimal(divisor.Quotient(num), start);
  char* point = end;
  Uint128 rem = divisor.Remainder(num);
  // The first significant digit; none yet when the integer part is 0.
  char* first = *start != '0' ? start : nullptr;
  while (rem != 0 && (first == nullptr || end <= first + wanted)) {
    rem *= kChunkScale;
    char* const chunk = end;
    end = writeChunk(static_cast<std::uint64_t>(divisor.Quotient(rem)), end);
    rem = divisor.Remainder(rem);
    if (first == nullptr) {
      first = std::find_if(chunk, end, [](char c) { return c != '0'; });
      if (first == end) first = nullptr;
    }
  }
  assert(first != nullptr);  // num / den >= 2^-64 shows within 20 digits
  char* begin = start;
  if (end > first + wanted) {
    char* const cut = first + wanted;
    const char roundDigit = *cut;
    const bool beyondHalf =
        rem != 0 || std::any_of(cut + 1, end, [](char c) { return c != '0'; });
    const bool odd = (cut[-1] - '0') % 2 == 1;
    end = cut;
    if (roundDigit > '5' || (roundDigit == '5' && (beyondHalf || odd))) {
      if (incrementDigits(begin, end)) *--begin = '1';
    }
  }
  if (end < point) {
    std::fill(end, point, '0');
    end = point;
  }
  while (end > point && end[-1] == '0') --end;
  out->append(begin, point);
  if (end > point) {
    out->push_back('.');
    out->append(point, end);
  }
}

}  // namespace lottery_verifier

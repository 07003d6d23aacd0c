// Exact decimal text of unsigned 128-bit integers and of their ratios, for
// counts of draw values and the probabilities they make.

#ifndef LOTTERY_VERIFIER_VERIFY_DECIMAL_H_
#define LOTTERY_VERIFIER_VERIFY_DECIMAL_H_

#include <string>

namespace lottery_verifier {

// An unsigned 128-bit integer: room for 2^64 and for products of two 64-bit
// numbers.
__extension__ typedef unsigned __int128 Uint128;

// Appends the decimal digits of `value`, without leading zeros ("0" for 0).
void appendDecimal(Uint128 value, std::string* out);

// Returns the text appendDecimal appends.
std::string formatDecimal(Uint128 value);

// Appends num / den in plain decimal notation (digits, then a point and the
// fraction when it is not zero; no sign, no exponent), rounded half to even
// to `significantDigits` significant digits; digits of the integer part
// beyond them become zeros, trailing zeros of the fraction are left out.
// The rounding is exact: no floating point is involved. "0" when num is 0.
// Requires: 0 < den <= 2^64; 1 <= significantDigits <= 38.
void appendRatio(Uint128 num, Uint128 den, int significantDigits,
                 std::string* out);

// Returns the text appendRatio appends.
std::string formatRatio(Uint128 num, Uint128 den, int significantDigits);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_DECIMAL_H_

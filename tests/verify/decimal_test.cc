#include "tools/lottery_verifier/verify/decimal.h"

#include <gtest/gtest.h>

namespace lottery_verifier {
namespace {

constexpr Uint128 kTwo64 = Uint128{1} << 64;
constexpr Uint128 kMax64 = 9223372036854775807;  // 2^63 - 1

TEST(FormatDecimal, WritesEveryDigit) {
  EXPECT_EQ(formatDecimal(0), "0");
  EXPECT_EQ(formatDecimal(7), "7");
  EXPECT_EQ(formatDecimal(kTwo64), "18446744073709551616");
  EXPECT_EQ(formatDecimal(~Uint128{0}),
            "340282366920938463463374607431768211455");
}

// The expected texts were computed independently with Python's decimal
// module: Decimal(num) / Decimal(den) with getcontext().prec set to the
// digits and ROUND_HALF_EVEN, formatted with format(v, "f") and trailing
// zeros of the fraction stripped.
TEST(FormatRatio, RoundsExactlyHalfToEven) {
  struct Case {
    Uint128 num;
    Uint128 den;
    int digits;
    std::string want;
  };
  const Case cases[] = {
      {0, 5, 17, "0"},
      {1, kTwo64, 17, "0.000000000000000000054210108624275222"},
      {1, kMax64, 17, "0.00000000000000000010842021724855044"},
      {kTwo64, kTwo64, 17, "1"},
      {kTwo64 - 1, kTwo64, 17, "1"},  // carries into the integer part
      {kMax64, kMax64 - 1, 17, "1"},
      {1, 3, 17, "0.33333333333333333"},
      {2, 3, 17, "0.66666666666666667"},
      {1, 7, 17, "0.14285714285714286"},
      {10, 4, 17, "2.5"},
      {kMax64, 1, 17, "9223372036854775800"},  // integer digits beyond 17
      {Uint128{99999999999999999} * 1000 + 999, 1, 17,
       "100000000000000000000"},  // carry adds a digit
      {123456789012345678, 1, 17, "123456789012345680"},
      {123456789012345675, 1, 17, "123456789012345680"},  // tie, odd: up
      {123456789012345665, 1, 17, "123456789012345660"},  // tie, even: stays
      {1, 8, 2, "0.12"},
      {3, 8, 2, "0.38"},
      {5, 1, 1, "5"},
      {15, 1, 1, "20"},
      {25, 1, 1, "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatDecimal(c.num) + " / " + formatDecimal(c.den));
    EXPECT_EQ(formatRatio(c.num, c.den, c.digits), c.want);
  }
}

}  // namespace
}  // namespace lottery_verifier

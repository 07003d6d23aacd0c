#include "tools/lottery_verifier/audit/stats/hypergeometric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lottery_verifier {
namespace {

// Relative error of got against want.
double relativeError(double got, double want) {
  return want == 0 ? std::abs(got) : std::abs(got - want) / want;
}

// Known answers are exact rationals, rounded to double, from Python's
// fractions and math.comb:
//   pmf(k) = Fraction(comb(K, k) * comb(N - K, n - k), comb(N, n)),
// or, where K is small, the same law with marked and drawn swapped:
//   pmf(k) = Fraction(comb(n, k) * comb(N - n, K - k), comb(N, K));
//   upper(x) = 1 - sum(pmf(k) for k < x), lower(x) = sum(pmf(k) for k <= x).
// Populations beyond 2^32 are past what 32-bit arguments can hold.
TEST(Hypergeometric, KnownValues) {
  struct Case {
    std::uint64_t population, successes, draws, x;
    double pmf, upper, lower;
  };
  const Case cases[] = {
      {1000, 10, 100, 0, 0.34692771479200596, 1, 0.34692771479200596},
      {1000, 10, 100, 6, 0.0001228919829620811, 0.00013054338160678328,
       0.9999923486013553},
      {1ull << 33, 1 << 20, 10000, 0, 0.2950004646883555, 1,
       0.2950004646883555},
      {1ull << 33, 1 << 20, 10000, 1, 0.3601523722647737, 0.7049995353116445,
       0.6551528369531292},
      {1ull << 33, 1 << 20, 10000, 3, 0.08943976445662727, 0.12502270156972745,
       0.9644170628868998},
      {1ull << 33, 1 << 20, 10000, 6, 0.0013546088450580728,
       0.001632275607909112, 0.999722333237149},
      {1ull << 40, 1 << 20, 10000, 1, 0.009446235050570564,
       0.009491417192527893, 0.9999548178580426},
      {1ull << 40, 1 << 20, 10000, 3, 1.4314525795231155e-07,
       1.434870913346598e-07, 0.9999999996581667},
      {1ull << 40, 3, 1ull << 39, 1, 0.37500000000034106, 0.8750000000003411,
       0.5},
      {1ull << 40, 3, 1ull << 39, 3, 0.12499999999965894, 0.12499999999965894,
       1},
      {1ull << 52, 4, (1ull << 51) + 12345, 1, 0.24999999999725886,
       0.9375000000013707, 0.31249999999588823},
      {1ull << 52, 4, (1ull << 51) + 12345, 3, 0.25000000000274114,
       0.31250000000411166, 0.9374999999986295},
      // Many marked items and a fraction draws / population that does not
      // fit a double exactly: (1 - p)^K must not pick up K rounding errors.
      {1000000000007, 3 * (1ull << 29) + 5, 997, 0, 0.200473053186257, 1,
       0.200473053186257},
      {1000000000007, 3 * (1ull << 29) + 5, 997, 12, 1.1735298930629428e-07,
       1.3351439135267106e-07, 0.999999983838598},
      // Far tails.
      {1ull << 40, 20, 1000, 3, 8.550694584276331e-25, 8.550694617228625e-25,
       1},
      {1ull << 40, 20, 1000, 5, 9.55201833187819e-42, 9.552018353488372e-42, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.population) + " " +
                 std::to_string(c.successes) + " " + std::to_string(c.draws) +
                 " x=" + std::to_string(c.x));
    const Hypergeometric law{c.population, c.successes, c.draws};
    EXPECT_LT(relativeError(hypergeometricPmf(law, c.x), c.pmf), 1e-12);
    EXPECT_LT(relativeError(hypergeometricUpperTail(law, c.x), c.upper), 1e-12);
    EXPECT_LT(relativeError(hypergeometricLowerTail(law, c.x), c.lower), 1e-12);
  }
}

}  // namespace
}  // namespace lottery_verifier

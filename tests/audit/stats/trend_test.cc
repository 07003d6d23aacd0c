#include "tools/lottery_verifier/audit/stats/trend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lottery_verifier {
namespace {

// Known answers from numpy and scipy.stats.norm (SciPy 1.10), the same
// statistic computed by hand: with m = sum(n t) / N, p = X / N,
// z = sum((t - m) x) / sqrt(p (1 - p) sum(n (t - m)^2)), p = 2 norm.sf(|z|).
TEST(CochranArmitageTest, MatchesKnownAnswers) {
  struct Case {
    std::vector<TrendGroup> groups;
    double z;
    double p;
  };
  const Case cases[] = {
      {{{100, 10, 1}, {120, 15, 2}, {90, 20, 3}, {80, 25, 4}},
       4.052739733072348,
       5.0621308064597116e-05},
      {{{200, 30, std::log(50.0)},
        {150, 20, std::log(1000.0)},
        {100, 6, std::log(250000.0)}},
       -2.2165535026659087,
       0.026653617950687214},
      {{{60, 6, 1}, {60, 6, 2}}, 0, 1},
  };
  for (const Case& c : cases) {
    const std::optional<TrendTest> got = cochranArmitageTest(c.groups);
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->Z, c.z, 1e-12 * std::fabs(c.z) + 1e-15);
    EXPECT_NEAR(got->P, c.p, 1e-10 * c.p);
  }
  // Scores are a scale: moving or stretching them changes nothing.
  const std::vector<TrendGroup> stretched = {
      {100, 10, 7}, {120, 15, 9}, {90, 20, 11}, {80, 25, 13}};
  EXPECT_NEAR(cochranArmitageTest(stretched)->Z, 4.052739733072348, 1e-12);
}

TEST(CochranArmitageTest, NeedsTwoGroupsThatEachExpectFive) {
  const std::vector<std::vector<TrendGroup>> none = {
      {},
      {{1000, 50, 1}},
      // 5 top outcomes of 2,000 draws: a group of 1,000 expects 2.5.
      {{1000, 5, 1}, {1000, 0, 2}},
      // Every draw top: no other outcome expected.
      {{100, 100, 1}, {100, 100, 2}},
      // 1,900 tops of 1,999 draws: the group of 99 expects 4.9 others.
      {{99, 50, 1}, {1900, 1900 - 50, 2}},
      // Equal scores: no spread.
      {{100, 10, 3}, {100, 30, 3}},
  };
  for (const std::vector<TrendGroup>& groups : none) {
    EXPECT_FALSE(cochranArmitageTest(groups).has_value()) << groups.size();
  }
  // Exactly 5 expected in each group: tested.
  EXPECT_TRUE(
      cochranArmitageTest(std::vector<TrendGroup>{{1000, 7, 1}, {1000, 3, 2}})
          .has_value());
}

}  // namespace
}  // namespace lottery_verifier

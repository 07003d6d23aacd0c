#include "tools/lottery_verifier/audit/holm.h"

#include <gtest/gtest.h>

#include <vector>

namespace lottery_verifier {
namespace {

// Adjusted values worked out by hand: sort, multiply the k-th smallest of m
// by m - k + 1, keep the running largest, cap at 1, put back in place.
TEST(HolmAdjust, KnownValues) {
  struct Case {
    std::vector<double> p, want;
  };
  const Case cases[] = {
      {{}, {}},
      {{0.2}, {0.2}},
      // 0.005 * 4, 0.01 * 3, 0.03 * 2, then 0.04 * 1 below the running 0.06.
      {{0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
      // Ties: 0.01 * 4, 0.02 * 3, then 0.02 * 2 raised to 0.06; order kept.
      {{0.02, 0.01, 0.02, 0.5}, {0.06, 0.04, 0.06, 0.5}},
      // 0.1 * 3, 0.6 * 2 capped at 1, 0.7 * 1 raised to 1.
      {{0.6, 0.7, 0.1}, {1, 1, 0.3}},
      {{0, 0.5}, {0, 0.5}},
      {{1, 1, 1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.p));
    const std::vector<double> got = holmAdjust(c.p);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i], c.want[i]) << "at " << i;
    }
  }
}

// A family given by its p-values below 1 and its size: the same as the
// whole family written out with the others as 1 (by hand: 0.01 * 5, then
// 0.04 * 4).
TEST(HolmAdjust, FamilyWithCertainMembers) {
  const std::vector<double> some = {0.04, 0.01};
  const std::vector<double> whole = {0.04, 1, 0.01, 1, 1};
  const std::vector<double> got = holmAdjust(some, 5);
  const std::vector<double> all = holmAdjust(whole);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_DOUBLE_EQ(got[0], 0.16);
  EXPECT_DOUBLE_EQ(got[1], 0.05);
  EXPECT_EQ(got[0], all[0]);
  EXPECT_EQ(got[1], all[2]);
}

}  // namespace
}  // namespace lottery_verifier

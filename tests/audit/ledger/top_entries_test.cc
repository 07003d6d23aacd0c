// The top entries of weight lists and pools: those of the smallest positive
// weight or count, all of them on a tie, with the exact chance of a draw.

#include "tools/lottery_verifier/audit/ledger/top_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {
namespace {

// Probabilities from Python's fractions: with q, r = divmod(2**64, total),
// an entry winning values [lo, hi) of the modulo wins q * (hi - lo) +
// max(0, min(hi, r) - lo) draw values; float(Fraction(their sum, 2**64)).
TEST(WeightListTop, SmallestPositiveWeightWhateverTheModulo) {
  struct Case {
    std::string weights;
    std::vector<bool> top;
    double probability;
  };
  const Case cases[] = {
      // 2^64 % 100 = 16: entry 1 wins q + 1 values, entry 3 q; both top.
      {"1:Gold:1,2:Common:98,3:Gold:1", {true, false, true}, 0.02},
      // All three tie at weight 3 though the last wins two values fewer.
      {"1:3,2:3,3:3", {true, true, true}, 1.0},
      // An entry of weight 0 never wins and is no top.
      {"1:5,2:3,3:3,4:0", {false, true, true, false}, 0.5454545454545454},
      {"1:2,2:1,3:7", {false, true, false}, 0.1},
      {"1:1,2:2", {true, false}, 0.3333333333333333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weights);
    const Result<TopEntries> top = weightListTop(c.weights);
    ASSERT_TRUE(top.has_value()) << top.error().Message;
    EXPECT_EQ(top.value().Top, c.top);
    EXPECT_EQ(top.value().Probability, c.probability);
    EXPECT_EQ(top.value().Slots, 0u);
  }
  EXPECT_FALSE(weightListTop("1:0,2:0").has_value());
}

TEST(PoolTop, SmallestPositiveCount) {
  struct Case {
    std::string rewards;
    std::vector<bool> top;
    std::uint64_t slots;
  };
  const Case cases[] = {
      {"1:Gold:1,2:Common:98,3:Gold:1", {true, false, true}, 2},
      {"1:0,2:4,3:-2,4:4,5:9", {false, true, false, true, false}, 8},
      {"1:7", {true}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rewards);
    const std::vector<RewardItem> items = ParseRewardsString(c.rewards);
    std::uint64_t size = 0;
    for (const RewardItem& item : items) {
      if (item.Count > 0) size += static_cast<std::uint64_t>(item.Count);
    }
    const TopEntries top = poolTop(items, size);
    EXPECT_EQ(top.Top, c.top);
    EXPECT_EQ(top.Slots, c.slots);
    EXPECT_EQ(top.Probability,
              static_cast<double>(c.slots) / static_cast<double>(size));
  }
}

}  // namespace
}  // namespace lottery_verifier

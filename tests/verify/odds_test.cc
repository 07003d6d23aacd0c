#include "tools/lottery_verifier/verify/odds.h"

#include <gtest/gtest.h>

#include <limits>

#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr int kModelBits = 16;

std::vector<RewardItem> weights(std::initializer_list<std::int64_t> list) {
  std::vector<RewardItem> items;
  std::int64_t id = 1;
  for (std::int64_t w : list) {
    items.push_back({id, "Item-" + std::to_string(id), w, w});
    ++id;
  }
  return items;
}

std::string describe(const std::vector<RewardItem>& rewards) {
  std::string text;
  for (const RewardItem& item : rewards) {
    text += std::to_string(item.Weight) + " ";
  }
  return text;
}

// Every value of a 16-bit space, taken modulo the total and given to the
// draw's own pickUnlimited, must land where the odds say.
TEST(ComputeUnlimitedOdds, MatchesEveryValueOfAScaledDownModel) {
  const std::vector<RewardItem> lists[] = {
      weights({10, 50, 100}),
      weights({42}),
      weights({1}),
      weights({1000, 337}),         // total does not divide 2^16
      weights({32768, 32768}),      // total 2^16 exactly
      weights({40000, 30000}),      // total beyond the value space
      weights({0, 7, 0}),           // zero weights never win
      weights({100, -50}),          // total 50: the second never wins
      weights({-5, 10}),            // the second wins [0, 5)
      weights({2, -1}),             // total 1 behind a negative weight
      weights({-3, 2, 5}),          // running ends -3, -1, 4
      weights({3, 0, -2, 4, 1}),    // ends 3, 3, 1, 5, 6
      weights({-1, kMin}),          // wraps to a total of 2^63 - 1
      weights({kMax - 10, 5}),      // huge total, no wrap
      weights({kMax, kMax, 4}),     // wraps to a total of 2
      weights({5, kMax, kMin, 3}),  // ends 5, MIN + 4, 4, 7
      weights({kMin, 9, kMin, 1000, 20}),
  };
  for (const std::vector<RewardItem>& rewards : lists) {
    SCOPED_TRACE(describe(rewards));
    Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(rewards, kModelBits);
    ASSERT_TRUE(odds) << odds.error().Message;
    const auto total = static_cast<std::uint64_t>(odds.value().TotalWeight);
    std::vector<Uint128> counts(rewards.size(), 0);
    for (std::uint64_t value = 0; value < (1u << kModelBits); ++value) {
      auto rnd = static_cast<std::int64_t>(value % total);
      ++counts[pickUnlimited(rewards, rnd).Index];
    }
    ASSERT_EQ(odds.value().Entries.size(), rewards.size());
    for (std::size_t i = 0; i < rewards.size(); ++i) {
      SCOPED_TRACE(i);
      const EntryOdds& entry = odds.value().Entries[i];
      EXPECT_EQ(formatDecimal(entry.Count), formatDecimal(counts[i]));
      EXPECT_LE(entry.Low, entry.High);
      // Every random value in the entry's interval is one it wins.
      if (entry.Low < entry.High) {
        EXPECT_EQ(pickUnlimited(rewards, entry.Low).Index, i);
        EXPECT_EQ(pickUnlimited(rewards, entry.High - 1).Index, i);
      }
    }
  }
}

// Known answers computed independently in Python: the running ends wrapped
// to int64 by hand, q, r = divmod(2**64, total), and per entry
// (high - low) * q + max(0, min(high, r) - low); probabilities and nominal
// shares with the decimal module (17 digits, ROUND_HALF_EVEN).
TEST(ComputeUnlimitedOdds, CountsOutOf2To64) {
  struct Want {
    std::int64_t low;
    std::int64_t high;
    std::string count;
    std::string probability;
  };
  struct Case {
    std::vector<RewardItem> rewards;
    std::int64_t total;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {weights({1, 1, 1}),
       3,
       {{0, 1, "6148914691236517206", "0.33333333333333333"},
        {1, 2, "6148914691236517205", "0.33333333333333333"},
        {2, 3, "6148914691236517205", "0.33333333333333333"}}},
      {weights({1, 1000000, 9000000000000000000}),
       9000000000001000001,
       {{0, 1, "3", "0.00000000000000000016263032587282567"},
        {1, 1000001, "3000000", "0.00000000000016263032587282567"},
        {1000001, 9000000000001000001, "18446744073706551613",
         "0.99999999999983737"}}},
      {weights({4611686018427387904, 4035225266123964416}),
       8646911284551352320,
       {{0, 4611686018427387904, "10376293541461622784", "0.5625"},
        {4611686018427387904, 8646911284551352320, "8070450532247928832",
         "0.4375"}}},
      {weights({-1, kMin}),
       kMax,
       {{0, 0, "0", "0"}, {0, kMax, "18446744073709551616", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.rewards));
    Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(c.rewards);
    ASSERT_TRUE(odds) << odds.error().Message;
    EXPECT_EQ(odds.value().TotalWeight, c.total);
    ASSERT_EQ(odds.value().Entries.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i);
      const EntryOdds& got = odds.value().Entries[i];
      EXPECT_EQ(got.Low, c.want[i].low);
      EXPECT_EQ(got.High, c.want[i].high);
      EXPECT_EQ(formatDecimal(got.Count), c.want[i].count);
      EXPECT_EQ(formatProbability(odds.value(), i), c.want[i].probability);
    }
  }
}

TEST(ComputeUnlimitedOdds, FailsLikeTheDrawOnATotalThatIsNotPositive) {
  const std::vector<RewardItem> lists[] = {
      {},
      weights({0}),
      weights({-1, 1}),
      weights({kMax, 1}),
      weights({kMin, kMin}),
  };
  for (const std::vector<RewardItem>& rewards : lists) {
    SCOPED_TRACE(describe(rewards));
    Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(rewards);
    ASSERT_FALSE(odds);
    EXPECT_EQ(odds.error().Message, "total weight must be > 0");
    Result<UnlimitedInputs> draw = checkUnlimited("00", "00", rewards);
    ASSERT_FALSE(draw);
    EXPECT_EQ(draw.error(), odds.error());
  }
}

TEST(CountValuesModulo, SplitsTheWholeSpace) {
  EXPECT_EQ(formatDecimal(countValuesModulo(1, 0, 1, 64)),
            "18446744073709551616");
  EXPECT_EQ(countValuesModulo(1, 0, 0, 64), 0u);
  // 2^16 = 3 * 21845 + 1: value 0 comes once more than the others.
  EXPECT_EQ(countValuesModulo(3, 0, 1, 16), 21846u);
  EXPECT_EQ(countValuesModulo(3, 1, 3, 16), 2u * 21845);
  // A total beyond the space: each value lands on itself.
  EXPECT_EQ(countValuesModulo(100000, 65000, 100000, 16), 536u);
}

TEST(FormatNominal, NullForWeightsThatAreNotPositive) {
  EXPECT_EQ(formatNominal(1, 3), "0.33333333333333333");
  EXPECT_EQ(formatNominal(100, 50), "2");
  EXPECT_EQ(formatNominal(1, 9000000000001000001),
            "0.00000000000000000011111111111109877");  // Python, as above
  EXPECT_EQ(formatNominal(0, 5), std::nullopt);
  EXPECT_EQ(formatNominal(-5, 5), std::nullopt);
}

// Biases from Python: abs(count * total - weight * 2**64) / (weight * 2**64)
// with the counts of CountsOutOf2To64 and the brute force.
TEST(OddsBias, LargestRelativeDifferenceOverPositiveWeights) {
  struct Case {
    std::vector<RewardItem> rewards;
    std::optional<double> want;
  };
  const Case cases[] = {
      {weights({1, 1000000, 9000000000000000000}), 0.46367293285559363},
      {weights({4611686018427387904, 4035225266123964416}), 0.0625},
      {weights({100, -50}), 0.5},          // nominal 2, probability 1
      {weights({5, kMax, kMin, 3}), 1.0},  // a positive weight never wins
      {weights({1 << 20}), 0.0},
      {weights({kMin, -1}), std::nullopt},  // total 2^63 - 1, no positive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.rewards));
    Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(c.rewards);
    ASSERT_TRUE(odds) << odds.error().Message;
    std::optional<double> got = oddsBias(c.rewards, odds.value());
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_DOUBLE_EQ(*got, *c.want);
    }
  }
}

}  // namespace
}  // namespace lottery_verifier

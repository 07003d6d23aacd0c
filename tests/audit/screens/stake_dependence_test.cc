#include "tools/lottery_verifier/audit/screens/stake_dependence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tests/audit/screens/book_of_lines.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"

namespace lottery_verifier {
namespace {

constexpr std::int64_t kMaxStake = std::numeric_limits<std::int64_t>::max();

TEST(StakeBin, OrdersStakesWithinOneHundredAndTwentyEighth) {
  struct Case {
    std::int64_t stake;
    std::uint32_t bin;
  };
  const Case cases[] = {
      {1, 1},
      {255, 255},
      {256, 256},
      {257, 256},
      {258, 257},
      {511, 383},
      {512, 384},
      {1023, 511},
      {kMaxStake, kStakeBins - 1},
      {std::int64_t{1} << 62, 55 * 128 + 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stake);
    EXPECT_EQ(stakeBin(c.stake), c.bin);
  }
  // Monotone across every change of bit length.
  for (int bits = 1; bits < 63; ++bits) {
    const std::int64_t power = std::int64_t{1} << bits;
    EXPECT_LT(stakeBin(power - 1), stakeBin(power)) << bits;
  }
}

// Bins of `stakes` (each a stake and its draws), every draw no top.
StakeBins binsOf(const std::vector<std::pair<std::int64_t, int>>& stakes) {
  StakeBins bins;
  for (const auto& [stake, draws] : stakes) {
    for (int k = 0; k < draws; ++k) bins.Add(stake, false);
  }
  return bins;
}

TEST(StakeTiers, CutsBinsNearestTheTenths) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, int>> stakes;
    std::vector<StakeTier> want;  // Score left out
  };
  const Case cases[] = {
      {"no draws", {}, {}},
      {"one stake", {{500, 40}}, {{40, 0, 500, 500}}},
      {"fewer stakes than tiers",
       {{10, 10}, {20, 10}, {30, 10}},
       {{10, 0, 10, 10}, {10, 0, 20, 20}, {10, 0, 30, 30}}},
      {"ten equal stakes",
       {{1, 5},
        {2, 5},
        {3, 5},
        {4, 5},
        {5, 5},
        {6, 5},
        {7, 5},
        {8, 5},
        {9, 5},
        {10, 5}},
       {{5, 0, 1, 1},
        {5, 0, 2, 2},
        {5, 0, 3, 3},
        {5, 0, 4, 4},
        {5, 0, 5, 5},
        {5, 0, 6, 6},
        {5, 0, 7, 7},
        {5, 0, 8, 8},
        {5, 0, 9, 9},
        {5, 0, 10, 10}}},
      // 60 of 100 draws at one stake: the tenths inside it cut at its ends.
      {"a tie across quantiles",
       {{1, 20}, {2, 60}, {3, 20}},
       {{20, 0, 1, 1}, {60, 0, 2, 2}, {20, 0, 3, 3}}},
      // The cut at 4/10 and at 5/10 fall either side of 2 draws of 100:
      // they join the smaller neighbour.
      {"a sliver between two cuts",
       {{1, 39}, {2, 2}, {3, 59}},
       {{41, 0, 1, 2}, {59, 0, 3, 3}}},
      // On a tie of distances the lower cut: 1/10 of 20 draws is 2, as
      // near to 1 as to 3 draws below (the upper would join the first two).
      {"a tie of distances",
       {{1, 1}, {2, 2}, {3, 17}},
       {{1, 0, 1, 1}, {2, 0, 2, 2}, {17, 0, 3, 3}}},
      {"huge stakes",
       {{kMaxStake - 1, 10}, {kMaxStake, 10}, {std::int64_t{1} << 62, 10}},
       {{10, 0, std::int64_t{1} << 62, std::int64_t{1} << 62},
        {20, 0, kMaxStake - 1, kMaxStake}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StakeTier> got = stakeTiers(binsOf(c.stakes));
    for (StakeTier& tier : got) tier.Score = 0;
    EXPECT_EQ(got, c.want);
  }
}

TEST(StakeTiers, ScoresTiersByTheirMeanLogStake) {
  StakeBins bins = binsOf({{100, 30}, {10000, 30}, {1000000, 40}});
  const std::vector<StakeTier> tiers = stakeTiers(bins);
  ASSERT_EQ(tiers.size(), 3u);
  EXPECT_DOUBLE_EQ(tiers[0].Score, std::log(100.0));
  EXPECT_DOUBLE_EQ(tiers[2].Score, std::log(1000000.0));
}

// The bins of consecutive parts merge into those of the whole, and the
// encoding reads back.
TEST(StakeBins, MergeAndEncodingGiveTheWhole) {
  const std::vector<std::pair<std::int64_t, bool>> draws = {
      {5, true},         {300, false},   {301, true}, {5, false},
      {kMaxStake, true}, {70000, false}, {300, true}, {1, false}};
  for (std::size_t at = 0; at <= draws.size(); ++at) {
    SCOPED_TRACE(at);
    StakeBins whole, first, second;
    for (std::size_t k = 0; k < draws.size(); ++k) {
      whole.Add(draws[k].first, draws[k].second);
      (k < at ? first : second).Add(draws[k].first, draws[k].second);
    }
    first.Merge(second);
    EXPECT_EQ(first, whole);
  }
  WeightScreens list;
  for (const auto& [stake, top] : draws) countStake(list, stake, top);
  std::string bytes;
  ByteWriter out(&bytes);
  encodeStakes(list, out);
  ByteReader in(bytes);
  WeightScreens read;
  decodeStakes(in, read);
  ASSERT_TRUE(in.Check());
  ASSERT_NE(read.Stakes, nullptr);
  EXPECT_EQ(*read.Stakes, *list.Stakes);
  // A bin whose stakes are not its own is refused.
  std::string bad;
  ByteWriter badOut(&bad);
  badOut.U64(1);
  badOut.U64(stakeBin(300));
  badOut.U64(1);
  badOut.U64(0);
  badOut.I64(5);
  badOut.I64(5);
  ByteReader badIn(bad);
  WeightScreens refused;
  decodeStakes(badIn, refused);
  EXPECT_FALSE(badIn.Check());
  EXPECT_EQ(refused.Stakes, nullptr);
}

// Why the screen gives no test: a list of one stake has one tier, and a
// list whose top outcome is certain expects no other outcome in any tier.
TEST(StakeDependence, SaysWhyNoListGivesATest) {
  struct Case {
    const char* weights;
    std::vector<std::int64_t> stakes;  // of the draws in turn, 0 for none
    const char* reason;
  };
  const std::vector<std::int64_t> none(80, 0), one(80, 500);
  std::vector<std::int64_t> two(40, 100);
  two.resize(80, 100000);
  const Case cases[] = {
      {"1:1,2:3", none, "no unlimited draw has a stake"},
      {"1:1,2:3", one,
       "no list has two stake tiers that each expect enough top and other "
       "outcomes for a test of trend"},
      {"7:5", two,
       "no list has two stake tiers that each expect enough top and other "
       "outcomes for a test of trend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weights);
    std::string ledger;
    for (std::size_t k = 0; k < c.stakes.size(); ++k) {
      ledger +=
          R"({"mode":"unlimited","seed":"ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc","issue_id":1,"user_id":1,"salt":"0)" +
          std::to_string(k % 10) + "0" + std::to_string(k / 10) +
          R"(","weights":")" + c.weights + "\"" +
          (c.stakes[k] != 0 ? ",\"stake\":" + std::to_string(c.stakes[k])
                            : std::string()) +
          "}\n";
    }
    ScreenSet run{};
    run[*findScreen("stake-dependence")] = true;
    const ScreenOutcome outcome = runScreens(bookOfLines(ledger), {}, run, 0.5);
    EXPECT_TRUE(outcome.Tests.empty());
    EXPECT_EQ(outcome.Skipped[*findScreen("stake-dependence")],
              std::string_view(c.reason));
  }
}

}  // namespace
}  // namespace lottery_verifier

/*
 * Runs small reward lists with known odds through buildOddsReport and checks the outcome, either a
 * full report or the error text. The report's raw fields are compared directly, while odds and
 * counts are compared as the text the format functions make of them. A last test pins how doubles
 * become JSON text.
 */
#include "tools/lottery_verifier/audit/stats/odds_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lottery_verifier {
namespace {

TEST(BuildOddsReport, FillsEveryEntry) {
  // Total 2: Gold wins [0, 1), Silver [1, 2), Old nothing; 2^63 values each.
  const std::vector<RewardItem> rewards =
      ParseRewardsString("1:Gold:1,2:Silver:2,3:Old:-1");
  const std::vector<std::uint64_t> observed = {3, 1, 0};
  Result<OddsReport> got = buildOddsReport(rewards, observed);
  ASSERT_TRUE(got) << got.error().Message;
  const OddsReport& report = got.value();
  EXPECT_EQ(report.Odds.TotalWeight, 2);
  EXPECT_EQ(report.Draws, 4u);
  // Stops the test here on a wrong size, since the loop below indexes three entries.
  ASSERT_EQ(report.Entries.size(), 3u);
  struct Want {
    std::int64_t id;
    std::int64_t weight;
    std::optional<std::string> nominal;
    std::string count;
    std::string probability;
    std::uint64_t observed;
    double expected;
  };
  const Want want[] = {
      {1, 1, "0.5", "9223372036854775808", "0.5", 3, 2},
      {2, 2, "1", "9223372036854775808", "0.5", 1, 2},
      {3, -1, std::nullopt, "0", "0", 0, 0},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const EntryReport& entry = report.Entries[i];
    EXPECT_EQ(entry.ID, want[i].id);
    EXPECT_EQ(entry.Weight, want[i].weight);
    // Nominal odds are weight over total weight: 1/2 gives 0.5, 2/2 gives 1, and the negative
    // weight has none.
    EXPECT_EQ(formatNominal(entry.Weight, report.Odds.TotalWeight),
              want[i].nominal);
    // 2^63 is one past the largest int64, so the count is compared as decimal text.
    EXPECT_EQ(formatDecimal(entry.Count), want[i].count);
    EXPECT_EQ(formatProbability(report.Odds, i), want[i].probability);
    EXPECT_EQ(entry.Observed, want[i].observed);
    // Draws times probability, 4 * 0.5 = 2, is exact in a double, so plain equality holds.
    EXPECT_EQ(entry.Expected, want[i].expected);
  }
  EXPECT_EQ(report.Bias, 0.5);         // Silver: nominal 1, probability 0.5
  EXPECT_FALSE(report.GoodnessOfFit);  // every cell expects fewer than 5
}

TEST(BuildOddsReport, FailsLikeTheDraw) {
  const std::vector<std::uint64_t> observed = {0, 0};
  Result<OddsReport> got =
      buildOddsReport(ParseRewardsString("1:5,2:-5"), observed);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message, "total weight must be > 0");
}

// Shortest round-trip texts as Python's repr() writes them.
TEST(FormatJsonDouble, ShortestTextOrNull) {
  EXPECT_EQ(formatJsonDouble(0.5), "0.5");
  EXPECT_EQ(formatJsonDouble(100), "100");
  EXPECT_EQ(formatJsonDouble(0.46367293285559363), "0.46367293285559363");
  EXPECT_EQ(formatJsonDouble(1e-5), "1e-05");
  EXPECT_EQ(formatJsonDouble(1e21), "1e+21");
  // JSON has no literal for infinity or NaN.
  EXPECT_EQ(formatJsonDouble(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(formatJsonDouble(std::nan("")), "null");
}

}  // namespace
}  // namespace lottery_verifier

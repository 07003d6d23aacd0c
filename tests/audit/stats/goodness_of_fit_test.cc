#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tools/lottery_verifier/audit/stats/odds_report.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

// Chi2 and p computed independently with Python's math module, from the
// closed forms of the chi-squared upper tail: erfc(sqrt(x / 2)) for one
// degree of freedom, erfc(sqrt(x / 2)) + sqrt(2 * x / pi) * exp(-x / 2) for
// three, exp(-x / 2) * sum((x / 2)**i / i! for i < k / 2) for even k.
TEST(ChiSquareGoodnessOfFit, KnownValues) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> observed;
    std::vector<double> expected;
    double chi2;
    int df;
    double p;
  };
  const Case cases[] = {
      {"two cells", {60, 40}, {50, 50}, 4, 1, 0.045500263896358396},
      {"three cells", {10, 20, 30}, {20, 20, 20}, 10, 2, 0.006737946999085467},
      {"four cells",
       {30, 12, 25, 33},
       {25, 25, 25, 25},
       10.32,
       3,
       0.016032999951966748},
      {"five cells",
       {30, 12, 25, 18, 15},
       {20, 20, 20, 20, 20},
       10.9,
       4,
       0.02771116525535261},
      // 3 + 4 observed against 3 + 3 expected form one cell, expecting 6.
      {"small cells pooled",
       {50, 3, 45, 4},
       {48, 3, 46, 3},
       0.2717391304347826,
       2,
       0.8729564889529997},
      // 3 + 2 against 2 + 2 would expect 4: that cell joins the first of the
      // cells expecting least, 50 + 5 against 48 + 4.
      {"rare cells merged",
       {50, 3, 45, 2},
       {48, 2, 48, 2},
       0.3605769230769231,
       1,
       0.5481860016777048},
      // Draws where none are expected join a cell too (and are tested
      // exactly, see RareBinomialTest).
      {"impossible draws merged",
       {50, 50, 1},
       {50.5, 50.5, 0},
       0.009900990099009901,
       1,
       0.9207383352044227},
      // Nothing expected and nothing seen: no cell at all.
      {"empty cell left out",
       {60, 40, 0},
       {50, 50, 0},
       4,
       1,
       0.045500263896358396},
      {"exact fit", {50, 50}, {50, 50}, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ChiSquareTest> got =
        chiSquareGoodnessOfFit(c.observed, c.expected);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->Chi2, c.chi2, 1e-12 * c.chi2);
    EXPECT_EQ(got->DegreesOfFreedom, c.df);
    EXPECT_NEAR(got->P, c.p, 1e-12);
  }
}

TEST(ChiSquareGoodnessOfFit, NoTestWithFewerThanTwoCells) {
  struct Case {
    std::vector<std::uint64_t> observed;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{100}, {100}},
      {{1, 2}, {1.5, 1.5}},    // pooled into a single cell
      {{90, 0}, {90, 0}},      // the empty cell is left out
      {{1, 2, 2}, {2, 2, 1}},  // all small
      // A jackpot expecting 0.005 in 5,000 draws joins the only other cell.
      {{1, 4999}, {0.005, 4999.995}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(chiSquareGoodnessOfFit(c.observed, c.expected));
  }
}

// The cells expecting fewer than 5 are rare when even together they do.
TEST(ChiSquareAccumulator, RareCellsArePooledCellsExpectingTooFew) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> observed;
    std::vector<double> expected;
    std::optional<std::uint64_t> rareObserved;  // none: no rare cells
    double rareExpected;
  };
  const Case cases[] = {
      {"none small", {60, 40}, {50, 50}, std::nullopt, 0},
      {"pooled to 6", {50, 3, 45, 4}, {48, 3, 46, 3}, std::nullopt, 0},
      {"pooled to 4", {50, 3, 45, 2}, {48, 2, 48, 2}, 5, 4},
      {"a jackpot", {1, 4999}, {0.005, 4999.995}, 1, 0.005},
      {"nothing expected", {50, 50, 1}, {50.5, 50.5, 0}, 1, 0},
      {"nothing expected or seen",
       {50, 50, 0},
       {50.5, 50.5, 0},
       std::nullopt,
       0},
      // Every cell small: the pooled cells hold every draw.
      {"all small", {1, 2, 2}, {2, 2, 1}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChiSquareAccumulator test;
    for (std::size_t i = 0; i < c.observed.size(); ++i) {
      test.Add(c.observed[i], c.expected[i]);
    }
    const std::optional<RareCells> rare = test.Rare();
    ASSERT_EQ(rare.has_value(), c.rareObserved.has_value());
    if (!rare) continue;
    EXPECT_EQ(rare->Observed, *c.rareObserved);
    EXPECT_EQ(rare->Expected, c.rareExpected);
  }
}

// Known tails from Python's fractions, summing the exact binomial
// probabilities: P(X >= x) = 1 - sum(comb(n, k) * q**k * (1 - q)**(n - k)
// for k < x), q = Fraction(expected) / n, and MinP = q**n, as floats.
TEST(RareBinomialTest, ExactUpperTail) {
  struct Case {
    std::uint64_t draws;
    RareCells rare;
    double p;
    double minP;
  };
  const Case cases[] = {
      // The 1-in-10^6 jackpot of 5,000 draws that came out once.
      {5000, {1, 0.005}, 0.00498752329485054, 0},
      {5000, {2, 0.005}, 1.2455936257433983e-05, 0},
      {5000, {0, 0.005}, 1, 0},
      {20, {3, 1}, 0.07548367378849634, 9.5367431640625e-27},
      {20, {20, 1}, 9.5367431640625e-27, 9.5367431640625e-27},
      {3, {1, 1.5}, 0.875, 0.125},
      // Draws that cannot happen.
      {101, {1, 0}, 0, 0},
      {101, {0, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.draws << " draws, " << c.rare.Observed
                                    << " seen, " << c.rare.Expected);
    const RareTest got = rareBinomialTest(c.draws, c.rare);
    EXPECT_EQ(got.Observed, c.rare.Observed);
    EXPECT_EQ(got.Expected, c.rare.Expected);
    EXPECT_NEAR(got.P, c.p, 1e-13 * c.p);
    EXPECT_NEAR(got.MinP, c.minP, 1e-13 * c.minP);
  }
}

// Critical values from a printed chi-squared table (upper 0.001 and 0.05
// points), checked against Python's math with the closed forms above.
TEST(ChiSquaredUpperTail, TableValues) {
  EXPECT_NEAR(chiSquaredUpperTail(10.828, 1), 0.001, 1e-6);
  EXPECT_NEAR(chiSquaredUpperTail(3.841, 1), 0.05, 1e-4);
  EXPECT_NEAR(chiSquaredUpperTail(29.588, 10), 0.001, 1e-6);
  EXPECT_NEAR(chiSquaredUpperTail(13.815510557964274, 2), 0.001, 1e-15);
  EXPECT_EQ(chiSquaredUpperTail(std::numeric_limits<double>::infinity(), 3), 0);
  EXPECT_EQ(chiSquaredUpperTail(0, 3), 1);
}

// 10^5 real unlimited draws (users 1 to 100000 of one issue) of a list whose
// rarest reward has a probability of 0.005.
class FairSample : public ::testing::Test {
 protected:
  void SetUp() override {
    rewards_ = ParseRewardsString(
        "1:Jackpot:5,2:Rare:45,3:Uncommon:150,4:Common:800,5:Retired:0");
    observed_.assign(rewards_.size(), 0);
    const DrawKey key(decodeHex("ddeeff00112233445566778899aabbccddeeff0011223"
                                "3445566778899aabbcc")
                          .Bytes);
    const std::vector<std::uint8_t> salt = {0x97, 0x53, 0xab};
    for (std::int64_t user = 1; user <= kDraws; ++user) {
      const auto rnd = static_cast<std::int64_t>(
          key.Draw(unlimitedMessage(3001, user, salt), kTotal));
      ++observed_[pickUnlimited(rewards_, rnd).Index];
    }
  }

  static constexpr std::int64_t kDraws = 100000;
  static constexpr std::uint64_t kTotal = 1000;
  std::vector<RewardItem> rewards_;
  std::vector<std::uint64_t> observed_;
};

TEST_F(FairSample, FitsTheExactOdds) {
  Result<OddsReport> report = buildOddsReport(rewards_, observed_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report.value().Draws, static_cast<std::uint64_t>(kDraws));
  ASSERT_TRUE(report.value().GoodnessOfFit);
  EXPECT_EQ(report.value().GoodnessOfFit->DegreesOfFreedom, 3);
  EXPECT_GT(report.value().GoodnessOfFit->P, 0.001);
}

TEST_F(FairSample, HalfTheRarestRewardDroppedIsDetected) {
  observed_[0] -= observed_[0] / 2;
  Result<OddsReport> report = buildOddsReport(rewards_, observed_);
  ASSERT_TRUE(report);
  ASSERT_TRUE(report.value().GoodnessOfFit);
  EXPECT_LT(report.value().GoodnessOfFit->P, 1e-9);
}

}  // namespace
}  // namespace lottery_verifier

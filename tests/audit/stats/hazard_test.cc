#include "tools/lottery_verifier/audit/stats/hazard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace lottery_verifier {
namespace {

TEST(GapBin, PowersOfTwo) {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t distance;
    std::size_t bin;
  } cases[] = {{1, 0}, {2, 1}, {3, 1},           {4, 2},
               {7, 2}, {8, 3}, {1ull << 63, 63}, {top, 63}};
  for (const auto& c : cases)
    EXPECT_EQ(gapBin(c.distance), c.bin) << c.distance;
}

// 20 runs of 10 ended by a top, 10 of 3 cut off, 5 of 40 ended by a top.
GapBins handExample() {
  GapBins bins;
  for (int i = 0; i < 20; ++i) bins.AddRun(10, true);
  for (int i = 0; i < 10; ++i) bins.AddRun(3, false);
  for (int i = 0; i < 5; ++i) bins.AddRun(40, true);
  return bins;
}

// By hand: draws at risk per bin 35, 70, 100, 100, 80, 45 (a run of 40 has
// distances 32-40 in bin 5); tops 20 in bin 3, 5 in bin 5. With p = 0.1,
// bin 5 expects 4.5 and joins bin 4 (125 at risk, 5 tops); bins 3, 2 and 1
// stand; bin 0 expects 3.5 and joins bin 1 (105 at risk, no top). Chi2 =
// 7.5^2 / 11.25 + 10^2 / 9 + 10^2 / 9 + 10.5^2 / 9.45 = 350 / 9 (Python's
// fractions), df 4, p = exp(-x / 2) * (1 + x / 2) (Python's math).
TEST(HazardTest, KnownValue) {
  const GapBins bins = handExample();
  EXPECT_EQ(bins.Runs, 35u);
  const std::uint64_t atRisk[] = {35, 70, 100, 100, 80, 45};
  const std::uint64_t tops[] = {0, 0, 0, 20, 0, 5};
  for (std::size_t b = 0; b < kGapBinCount; ++b) {
    EXPECT_EQ(bins.AtRisk[b], b < 6 ? atRisk[b] : 0) << b;
    EXPECT_EQ(bins.Tops[b], b < 6 ? tops[b] : 0) << b;
  }
  const std::optional<ChiSquareTest> test = hazardTest(bins, 0.1);
  ASSERT_TRUE(test);
  EXPECT_NEAR(test->Chi2, 350.0 / 9, 1e-12);
  EXPECT_EQ(test->DegreesOfFreedom, 4);
  EXPECT_NEAR(test->P, 7.344468756499972e-08, 1e-12 * 7.3e-08);
}

TEST(GapBins, LongestRunAndMerge) {
  GapBins longest;
  longest.AddRun(std::numeric_limits<std::uint64_t>::max(), true);
  for (std::size_t b = 0; b < kGapBinCount; ++b) {
    EXPECT_EQ(longest.AtRisk[b], std::uint64_t{1} << b) << b;
  }
  EXPECT_EQ(longest.Tops[63], 1u);
  // Counts of parts merged equal the counts of the whole.
  GapBins first;
  GapBins second;
  for (int i = 0; i < 20; ++i) first.AddRun(10, true);
  for (int i = 0; i < 10; ++i) second.AddRun(3, false);
  for (int i = 0; i < 5; ++i) second.AddRun(40, true);
  first.Merge(second);
  EXPECT_EQ(first, handExample());
}

// The bins of runs kept by length are those of the same runs added one by
// one, whatever the order of adding and merging.
TEST(GapBins, OfRunLengths) {
  RunLengths runs;
  for (int i = 0; i < 5; ++i) runs.Add(40, true);
  runs.Add(3, false, 10);
  RunLengths more;
  more.Add(10, true, 20);
  runs.Merge(more);
  EXPECT_EQ(runs.Runs(), 35u);
  EXPECT_EQ(gapBins(runs), handExample());
  EXPECT_EQ(gapBins(RunLengths{}), GapBins{});
}

TEST(HazardTest, NothingToTestWhenTooFewTopsExpected) {
  GapBins bins;
  EXPECT_FALSE(hazardTest(bins, 0.02));
  bins.AddRun(200, false);  // expects 4 tops in all
  EXPECT_FALSE(hazardTest(bins, 0.02));
  bins.AddRun(50, true);  // 5 in all: one cell
  const std::optional<ChiSquareTest> test = hazardTest(bins, 0.02);
  ASSERT_TRUE(test);
  EXPECT_EQ(test->DegreesOfFreedom, 1);
}

constexpr double kTopChance = 0.02;

// Users of 1 to 60 draws each (most runs cut off), each draw a top outcome
// with probability kTopChance.
GapBins fairUsers(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  GapBins bins;
  for (int user = 0; user < 5000; ++user) {
    const std::uint64_t draws = 1 + random() % 60;
    std::uint64_t run = 0;
    for (std::uint64_t i = 0; i < draws; ++i) {
      ++run;
      if (static_cast<double>(random() >> 11) * 0x1p-53 < kTopChance) {
        bins.AddRun(run, true);
        run = 0;
      }
    }
    if (run > 0) bins.AddRun(run, false);
  }
  return bins;
}

TEST(HazardTest, QuietOnFairGapsFindsAFixedGap) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const std::optional<ChiSquareTest> test =
        hazardTest(fairUsers(seed), kTopChance);
    ASSERT_TRUE(test);
    EXPECT_GE(test->P, 0.001);
  }
  // The same users and 50 more with a top outcome exactly every 50th draw,
  // 500 draws each.
  GapBins fixed = fairUsers(1);
  for (int user = 0; user < 50; ++user) {
    for (int run = 0; run < 10; ++run) fixed.AddRun(50, true);
  }
  const std::optional<ChiSquareTest> test = hazardTest(fixed, kTopChance);
  ASSERT_TRUE(test);
  EXPECT_LT(test->P, 1e-10);
}

// Topped runs: 1 of 2 draws, 4 of 3, 6 of 5, 1 of 12; cut off: 5 of 1, 2
// of 5, 3 of 8, 1 of 20, 1 of 40. Draws at risk: 24 at distance 1, 19, 18,
// 14, 14, then 6 to 8, 3 to 12, 2 to 20, 1 to 40. At p = 1/10 and alpha =
// 1/20, Tarone's K is 12 (distances 1..12 have p^A <= 1/240, 13..20 only
// 1/100): exact, in Python's fractions. The tails are SciPy 1.10's
// binom.sf(T - 1, A, 0.1): 0.098196841425437387 at distance 3 (4 of 18),
// 0.0014740542660700003 at 5 (6 of 14), least; 2 (1 of 19) is not above
// its expected 1.9. P = 12 * 0.00147405..., MinP = 12 * 10^-24.
RunLengths guaranteeExample() {
  RunLengths runs;
  runs.Add(2, true);
  runs.Add(3, true, 4);
  runs.Add(5, true, 6);
  runs.Add(12, true);
  runs.Add(1, false, 5);
  runs.Add(5, false, 2);
  runs.Add(8, false, 3);
  runs.Add(20, false);
  runs.Add(40, false);
  return runs;
}

TEST(GuaranteeTest, KnownValue) {
  const GuaranteeTest test = guaranteeTest(guaranteeExample(), 0.1, 0.05);
  EXPECT_EQ(test.Distances, 12u);
  EXPECT_EQ(test.Distance, 5u);
  EXPECT_EQ(test.AtRisk, 14u);
  EXPECT_EQ(test.Tops, 6u);
  EXPECT_NEAR(test.P, 0.017688651192840004, 1e-12 * 0.0177);
  EXPECT_NEAR(test.MinP, 1.2e-23, 1e-12 * 1.2e-23);
  // No run ended by a top: nothing scanned; no run at all: nothing counted.
  RunLengths cut;
  cut.Add(30, false, 50);
  const GuaranteeTest none = guaranteeTest(cut, 0.1, 0.05);
  EXPECT_EQ(none.Distance, 0u);
  EXPECT_EQ(none.P, 1);
  EXPECT_EQ(none.Distances, 30u);
  EXPECT_EQ(guaranteeTest(RunLengths{}, 0.1, 0.05).MinP, 1);
}

// The runs of users of 1 to MostDraws draws, each draw a top outcome with
// probability kTopChance (or by the guarantee), each user quitting as told.
struct Players {
  std::uint64_t Users = 5000;
  std::uint64_t MostDraws = 60;
  std::uint64_t Guarantee = 0;  // the draw since the last top that is top
  std::uint64_t QuitDry = 0;    // a user stops after this many without a top
};

RunLengths playerRuns(std::uint64_t seed, const Players& players) {
  std::mt19937_64 random(seed);
  RunLengths runs;
  for (std::uint64_t user = 0; user < players.Users; ++user) {
    const std::uint64_t draws = 1 + random() % players.MostDraws;
    std::uint64_t run = 0;
    for (std::uint64_t i = 0; i < draws; ++i) {
      ++run;
      const bool top =
          static_cast<double>(random() >> 11) * 0x1p-53 < kTopChance ||
          run == players.Guarantee;
      if (top) {
        runs.Add(run, true);
        run = 0;
      } else if (run == players.QuitDry) {
        break;
      }
    }
    if (run > 0) runs.Add(run, false);
  }
  return runs;
}

// Quiet on fair players, also when every one stops after 100 draws
// without a top (cut off, never a gap); a guarantee at the 130th draw is
// found though few of 2,000 players of up to 300 draws reach it.
TEST(GuaranteeTest, QuietOnFairRunsFindsAGuarantee) {
  const Players fair{.Users = 2000, .MostDraws = 300};
  const Players quitting{.Users = 2000, .MostDraws = 300, .QuitDry = 100};
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    for (const Players& players : {fair, quitting}) {
      const RunLengths runs = playerRuns(seed, players);
      EXPECT_GE(guaranteeTest(runs, kTopChance, 0.001).P, 0.001);
      const std::optional<ChiSquareTest> bins =
          hazardTest(gapBins(runs), kTopChance);
      ASSERT_TRUE(bins);
      EXPECT_GE(bins->P, 0.001);
    }
  }
  const RunLengths guaranteed =
      playerRuns(1, {.Users = 2000, .MostDraws = 300, .Guarantee = 130});
  const GuaranteeTest test = guaranteeTest(guaranteed, kTopChance, 0.001);
  EXPECT_EQ(test.Distance, 130u);
  EXPECT_EQ(test.Tops, test.AtRisk);
  EXPECT_LT(test.P, 1e-20);
  EXPECT_LT(test.Distances, 300u);
}

}  // namespace
}  // namespace lottery_verifier

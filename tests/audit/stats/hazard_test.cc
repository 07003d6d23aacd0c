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

}  // namespace
}  // namespace lottery_verifier

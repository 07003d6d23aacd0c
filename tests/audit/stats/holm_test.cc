#include "tools/lottery_verifier/audit/stats/holm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "tools/lottery_verifier/audit/stats/top_law.h"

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

// Tarone-Holm by hand: at each step K is the least k such that at most k
// of the tests left have k minP < alpha; the least p-value among those is
// multiplied by K.
TEST(TaroneHolmAdjust, KnownValues) {
  struct Case {
    std::vector<double> p, minP;
    double alpha;
    std::vector<double> want;
    std::size_t leftOut;
  };
  const std::vector<double> ten(10, 1.0), halves(10, 0.5);
  auto join = [](std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {{}, {}, 0.05, {}, 0},
      // c(1) = 2 > 1, c(2) = 2: K = 2, 0.3 left out; 0.01 * 2; then K = 1
      // for 0.02; then nothing counted is left: 1.
      {{0.01, 0.02, 0.3}, {0.01, 0.001, 0.2}, 0.05, {0.02, 0.02, 1}, 1},
      // Ten tests that can never give less than 0.5: K = 1, where Holm
      // multiplies by 11 (0.011, no finding at 0.01).
      {join({0.001}, ten), join({0}, halves), 0.01, join({0.001}, ten), 10},
      // A is left out at K = 2 (2 * 0.006 >= 0.01), counted once X and Y
      // are found and K is 1: 0.006.
      {{0.001, 0.002, 0.006}, {0, 0, 0.006}, 0.01, {0.002, 0.004, 0.006}, 1},
      // Ties of P keep one value whichever goes first.
      {{0.002, 0.002, 0.5}, {0.002, 0, 0}, 0.01, {0.006, 0.006, 0.5}, 0},
      // A p-value below its own least is taken at the least.
      {{0.001}, {0.002}, 0.01, {0.002}, 0},
      // At alpha 0 nothing can be found: every test is left out.
      {{0, 0.5}, {0, 0}, 0, {1, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.p));
    const TaroneHolm got = taroneHolmAdjust(c.p, c.minP, c.alpha);
    ASSERT_EQ(got.Adjusted.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_DOUBLE_EQ(got.Adjusted[i], c.want[i]) << "at " << i;
    }
    EXPECT_EQ(got.LeftOut, c.leftOut);
  }
}

// The steps as the definition reads, in quadratic time: K by trying every
// k, the least P among the counted tests by a scan.
TaroneHolm naiveTaroneHolm(const std::vector<double>& p,
                           const std::vector<double>& minP, double alpha) {
  const std::size_t n = p.size();
  std::vector<bool> left(n, true);
  auto counted = [&](std::size_t i, std::size_t k) {
    return left[i] && static_cast<double>(k) * minP[i] < alpha;
  };
  auto leastK = [&] {
    for (std::size_t k = 1;; ++k) {
      std::size_t c = 0;
      for (std::size_t i = 0; i < n; ++i) c += counted(i, k) ? 1 : 0;
      if (c <= k) return k;
    }
  };
  TaroneHolm result;
  result.Adjusted.assign(n, 1.0);
  if (n == 0) return result;
  const std::size_t first = leastK();
  for (std::size_t i = 0; i < n; ++i) {
    result.LeftOut += counted(i, first) ? 0 : 1;
  }
  double running = 0;
  while (running < 1) {
    const std::size_t k = leastK();
    std::size_t best = n;
    for (std::size_t i = 0; i < n; ++i) {
      const double value = std::max(p[i], minP[i]);
      if (counted(i, k) &&
          (best == n || value < std::max(p[best], minP[best]))) {
        best = i;
      }
    }
    if (best == n) break;
    running = std::max(
        running,
        std::min(1.0, static_cast<double>(k) * std::max(p[best], minP[best])));
    result.Adjusted[best] = running;
    left[best] = false;
  }
  return result;
}

// Random families of discrete tests (players' counts at their least
// p-values and beyond) and continuous ones, against the definition; with
// every least p-value 0, Holm's values bit for bit.
TEST(TaroneHolmAdjust, AgreesWithTheDefinitionAndWithHolm) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  const double levels[] = {0.001, 0.01, 0.05, 0.2, 1};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = random() % 60;
    const double alpha = levels[random() % 5];
    std::vector<double> p(n), minP(n);
    for (std::size_t i = 0; i < n; ++i) {
      switch (random() % 4) {
        case 0:  // continuous
          p[i] = std::pow(unit(random), 1 + random() % 8);
          break;
        case 1:  // at its least, as a player of all tops
          minP[i] = p[i] = std::pow(0.1, random() % 6);
          break;
        default:  // a count short of its most extreme value, or none
          minP[i] = std::pow(0.5, random() % 20);
          p[i] = random() % 3 == 0 ? 1 : minP[i] + (1 - minP[i]) * unit(random);
      }
    }
    const TaroneHolm got = taroneHolmAdjust(p, minP, alpha);
    const TaroneHolm want = naiveTaroneHolm(p, minP, alpha);
    EXPECT_EQ(got.Adjusted, want.Adjusted);
    EXPECT_EQ(got.LeftOut, want.LeftOut);
    const std::vector<double> zeros(n, 0.0);
    EXPECT_EQ(taroneHolmAdjust(p, zeros, 1).Adjusted, holmAdjust(p));
  }
}

// Tests that cannot reach alpha, added in any number and anywhere, change
// no adjusted value of the others; Holm's would.
TEST(TaroneHolmAdjust, UnreachableTestsChangeNothing) {
  const std::vector<double> p = {2e-6, 0.0004, 0.03, 1, 0.2};
  const std::vector<double> minP = {1e-9, 1e-7, 1e-5, 1e-6, 0};
  const double alpha = 0.001;
  const TaroneHolm alone = taroneHolmAdjust(p, minP, alpha);
  ASSERT_LT(alone.Adjusted[0], alpha);
  for (std::size_t padding : {1, 10, 5000}) {
    SCOPED_TRACE(padding);
    std::vector<double> padP, padMin;
    for (std::size_t k = 0; k < padding; ++k) {
      // One draw at top probability 0.01, won or not; in front and behind.
      padP.push_back(k % 7 == 0 ? 0.01 : 1);
      padMin.push_back(0.01 + 1e-4 * static_cast<double>(k % 3));
    }
    std::vector<double> allP = padP, allMin = padMin;
    allP.insert(allP.begin() + padding / 2, p.begin(), p.end());
    allMin.insert(allMin.begin() + padding / 2, minP.begin(), minP.end());
    const TaroneHolm got = taroneHolmAdjust(allP, allMin, alpha);
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(got.Adjusted[padding / 2 + i], alone.Adjusted[i]) << i;
    }
    EXPECT_EQ(got.LeftOut, alone.LeftOut + padding);
  }
}

// On families of fair players (top probability 0.05, a few draws to many),
// the chance of any finding stays at most alpha: the players' p-values are
// exact binomial tails (TopLaw), their counts drawn at random.
TEST(TaroneHolmAdjust, FamilyWiseRateOnFairPlayers) {
  std::mt19937_64 random(3);
  const std::uint64_t draws[] = {1, 2, 3, 5, 10, 40, 200};
  const double top = 0.05, alpha = 0.1;
  int families = 0, alarms = 0;
  for (; families < 2000; ++families) {
    std::vector<double> p, minP;
    for (int player = 0; player < 30; ++player) {
      const std::uint64_t n = draws[random() % 7];
      std::binomial_distribution<std::uint64_t> tops(n, top);
      TopLaw law;
      law.AddBinomial(n, top);
      p.push_back(law.UpperTail(tops(random)));
      minP.push_back(law.LeastUpperTail());
    }
    const TaroneHolm got = taroneHolmAdjust(p, minP, alpha);
    alarms += std::any_of(got.Adjusted.begin(), got.Adjusted.end(),
                          [&](double a) { return a < alpha; })
                  ? 1
                  : 0;
  }
  // At most alpha: 200 expected at most, 250 or more with probability
  // below 1e-4 (binomial 2000, 0.1).
  EXPECT_LT(alarms, 250) << alarms << " of " << families;
}

// Tests of p-value 1 given apart (certainMinP) give what they give as the
// last tests of the family: the same adjusted values of the others and the
// same tests left out, on families where they tie with the others' least
// p-values, are counted or not, and with families of them alone.
TEST(TaroneHolmAdjust, CertainTestsApartAsAtTheEnd) {
  std::mt19937_64 random(11);
  const double leasts[] = {0, 1e-6, 1e-4, 0.001, 0.004, 0.01, 0.5, 1};
  for (int family = 0; family < 3000; ++family) {
    SCOPED_TRACE(family);
    const double alpha = family % 3 == 0 ? 0.01 : 0.05;
    std::vector<double> p, minP, certain;
    for (std::size_t k = random() % 8; k > 0; --k) {
      const double least = leasts[random() % 8];
      minP.push_back(least);
      // At its least, 1, or between.
      const int kind = static_cast<int>(random() % 3);
      p.push_back(kind == 0 ? least
                  : kind == 1
                      ? 1.0
                      : least + (1 - least) * 1e-3 *
                                    static_cast<double>(random() % 1000));
    }
    for (std::size_t k = random() % 12; k > 0; --k) {
      certain.push_back(leasts[random() % 8]);
    }
    std::vector<double> allP = p, allMin = minP;
    allP.resize(p.size() + certain.size(), 1.0);
    allMin.insert(allMin.end(), certain.begin(), certain.end());
    const TaroneHolm whole = taroneHolmAdjust(allP, allMin, alpha);
    const TaroneHolm apart = taroneHolmAdjust(p, minP, certain, alpha);
    ASSERT_EQ(apart.Adjusted.size(), p.size());
    EXPECT_TRUE(std::equal(apart.Adjusted.begin(), apart.Adjusted.end(),
                           whole.Adjusted.begin()));
    EXPECT_EQ(apart.LeftOut, whole.LeftOut);
  }
}

}  // namespace
}  // namespace lottery_verifier

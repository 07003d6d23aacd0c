#include "tools/lottery_verifier/audit/stats/longest_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lottery_verifier {
namespace {

// P(L >= run) by summing over all 2^trials outcomes: each a bit pattern,
// 1 for a success; in long double, so that the sum of thousands of terms
// is a reference for a double.
double enumerated(int trials, int run, double success) {
  long double total = 0;
  for (std::uint32_t bits = 0; bits < (1u << trials); ++bits) {
    long double chance = 1;
    int current = 0, longest = 0;
    for (int t = 0; t < trials; ++t) {
      const bool won = (bits >> t) & 1;
      chance *= won ? static_cast<long double>(success) : 1.0L - success;
      current = won ? 0 : current + 1;
      if (current > longest) longest = current;
    }
    if (longest >= run) total += chance;
  }
  return static_cast<double>(total);
}

// P(L >= run) by a Markov chain over the length of the current run of
// failures, the chance of having met `run` absorbed as it flows in; in
// long double.
double markovChain(int trials, int run, double success) {
  std::vector<long double> state(run, 0.0L);  // by current run length < run
  state[0] = 1;
  long double absorbed = 0;
  for (int t = 0; t < trials; ++t) {
    std::vector<long double> next(run, 0.0L);
    for (int length = 0; length < run; ++length) {
      next[0] += state[length] * success;
      if (length + 1 == run) {
        absorbed += state[length] * (1 - success);
      } else {
        next[length + 1] += state[length] * (1 - success);
      }
    }
    state = std::move(next);
  }
  return static_cast<double>(absorbed);
}

TEST(LongestRun, AgreesWithEveryOutcomeEnumerated) {
  for (int trials : {1, 2, 5, 12}) {
    for (double success : {0.0, 0.02, 0.3, 0.5, 0.9, 1.0}) {
      for (int run = 0; run <= trials + 1; ++run) {
        SCOPED_TRACE(testing::Message() << trials << " trials, run " << run
                                        << ", success " << success);
        const double want = enumerated(trials, run, success);
        EXPECT_NEAR(longestRunAtLeast(trials, run, success), want,
                    1e-14 * want + 1e-300);
      }
    }
  }
}

// Long ledgers and tails far below 1e-10 keep their relative precision.
TEST(LongestRun, AgreesWithTheMarkovChainOnLongRunsAndSmallTails) {
  struct Case {
    int trials;
    int run;
    double success;
  };
  const Case cases[] = {
      {3000, 40, 0.02},   // a 2/100 top absent for 40 draws: common
      {3000, 400, 0.02},  // for 400: rare
      {1000, 60, 0.5},    // about 4e-16
      {20000, 1500, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trials << " trials, run " << c.run);
    const double want = markovChain(c.trials, c.run, c.success);
    ASSERT_GT(want, 0);
    EXPECT_NEAR(longestRunAtLeast(c.trials, c.run, c.success), want,
                1e-10 * want);
  }
}

TEST(LongestRun, EdgesHaveTheirClosedForms) {
  // A run of one failure: not every trial a success. A run of all trials:
  // every one a failure.
  EXPECT_DOUBLE_EQ(longestRunAtLeast(50, 1, 0.9), 1 - std::pow(0.9, 50));
  EXPECT_DOUBLE_EQ(longestRunAtLeast(50, 50, 0.1), std::pow(0.9, 50));
  EXPECT_EQ(longestRunAtLeast(50, 0, 0.5), 1);
  EXPECT_EQ(longestRunAtLeast(50, 51, 0.5), 0);
  EXPECT_EQ(longestRunAtLeast(0, 0, 0.5), 1);
  EXPECT_EQ(longestRunAtLeast(0, 1, 0.5), 0);
}

}  // namespace
}  // namespace lottery_verifier

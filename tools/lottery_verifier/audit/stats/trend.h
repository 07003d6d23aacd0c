// The Cochran-Armitage test of a trend in proportions: do the top outcomes'
// shares of ordered groups (stake tiers) rise or fall with the group's
// rank? The overall share is estimated from the groups, so a share that is
// off overall but the same in every group shows no trend.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_TREND_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_TREND_H_

#include <cstdint>
#include <optional>
#include <span>

namespace lottery_verifier {

// One ordered group: its draws, the top outcomes among them and its score
// (a stake tier's typical log stake, see logMiddle).
struct TrendGroup {
  std::uint64_t Draws = 0;
  std::uint64_t Tops = 0;
  double Score = 0;

  bool operator==(const TrendGroup&) const = default;
};

// The least count that each group must expect of top outcomes, and of
// other outcomes, at the overall share for the test's normal law to be
// used.
inline constexpr double kMinTrendExpected = 5;

// The statistic Z (positive: the share rises with the score) and its
// two-sided p-value under the standard normal law.
struct TrendTest {
  double Z = 0;
  double P = 1;
};

// Tests `groups` with their scores t_i: with n_i draws and x_i tops in
// group i, N and X their sums, p = X / N and m = sum n_i t_i / N,
// T = sum (t_i - m) x_i, Var(T) = p (1 - p) sum n_i (t_i - m)^2,
// Z = T / sqrt(Var(T)) and P = 2 Pr(|normal| >= |Z|). Returns nothing for
// fewer than two groups, scores all equal, or when a group expects fewer
// than kMinTrendExpected top or other outcomes at the share p.
// Requires: Tops <= Draws in each group, and the draws sum below 2^56.
std::optional<TrendTest> cochranArmitageTest(
    std::span<const TrendGroup> groups);

// Returns (ln least + ln most) / 2, the log of the middle of a range of
// stakes, by the same logarithm in every build. Requires: 1 <= least <= most.
double logMiddle(std::int64_t least, std::int64_t most);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_TREND_H_

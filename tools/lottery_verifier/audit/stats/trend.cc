/*
 * Adds up the counts and scores, turns away groups too small for the normal law, then sums the
 * scores about their mean to get Z and P. Each step uses the totals of the one before, so the
 * loops cannot be merged.
 */
#include "tools/lottery_verifier/audit/stats/trend.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cassert>
#include <cmath>

#include "tools/lottery_verifier/audit/stats/no_throw_policy.h"

namespace lottery_verifier {

std::optional<TrendTest> cochranArmitageTest(
    std::span<const TrendGroup> groups) {
  if (groups.size() < 2) return std::nullopt;
  using Wide = unsigned __int128;
  // The products below reach about 2^112, past 64 bits. Wide sums also let the assert see the true
  // total.
  Wide draws = 0, tops = 0;
  double scored = 0;
  for (const TrendGroup& group : groups) {
    assert(group.Tops <= group.Draws);
    draws += group.Draws;
    tops += group.Tops;
    scored += static_cast<double>(group.Draws) * group.Score;
  }
  assert(draws < (Wide{1} << 56));
  // n_i X / N and n_i (N - X) / N against the least, without rounding:
  // n_i X >= 5 N.
  static_assert(kMinTrendExpected == 5);
  for (const TrendGroup& group : groups) {
    const Wide size = group.Draws;
    // With N = 100 and X = 10, a group of 40 draws gives 400 < 500 and ends the test; 50 draws
    // give 500 and pass.
    if (size * tops < 5 * draws || size * (draws - tops) < 5 * draws) {
      return std::nullopt;
    }
  }
  const double n = static_cast<double>(draws);
  const double mean = scored / n;
  // Centred scores: sum (t_i - m) n_i = 0, so T needs no p.
  double trend = 0, spread = 0;
  for (const TrendGroup& group : groups) {
    const double centred = group.Score - mean;
    trend += centred * static_cast<double>(group.Tops);
    spread += centred * centred * static_cast<double>(group.Draws);
  }
  // Written as a negation so that NaN, which groups without draws give through 0 / 0, is turned
  // away too.
  if (!(spread > 0)) return std::nullopt;
  const double p = static_cast<double>(tops) / n;
  TrendTest test;
  test.Z = trend / std::sqrt(p * (1 - p) * spread);
  const boost::math::normal_distribution<double, NoThrowPolicy> normal;
  test.P = std::min(1.0, 2 * boost::math::cdf(boost::math::complement(
                                 normal, std::fabs(test.Z))));
  return test;
}

double logMiddle(std::int64_t least, std::int64_t most) {
  assert(1 <= least && least <= most);
  return (std::log(static_cast<double>(least)) +
          std::log(static_cast<double>(most))) /
         2;
}

}  // namespace lottery_verifier

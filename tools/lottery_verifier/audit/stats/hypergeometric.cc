#include "tools/lottery_verifier/audit/stats/hypergeometric.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <cassert>
#include <cmath>
#include <limits>

#include "tools/lottery_verifier/audit/stats/no_throw_policy.h"

namespace lottery_verifier {
namespace {

double binomialPmf(double trials, double p, double k) {
  const boost::math::binomial_distribution<double, NoThrowPolicy> law(trials,
                                                                      p);
  return boost::math::pdf(law, k);
}

// A success fraction near Draws / Population, a multiple of 2^-52 in
// (0, 1) so that 1 - p is exact.
double pivot(const Hypergeometric& law) {
  const double scale = 0x1p52;
  const double fraction =
      static_cast<double>(law.Draws) / static_cast<double>(law.Population);
  return std::clamp(std::round(fraction * scale), 1.0, scale - 1) / scale;
}

// The most likely value, up to one either way.
double approximateMode(const Hypergeometric& law) {
  return std::floor((static_cast<double>(law.Draws) + 1) *
                    (static_cast<double>(law.Successes) + 1) /
                    (static_cast<double>(law.Population) + 2));
}

// P(X = k + 1) / P(X = k), for minimum <= k < maximum.
double ratioUp(const Hypergeometric& law, std::uint64_t k) {
  const std::uint64_t unmarkedLeft =
      law.Population - law.Successes + k + 1 - law.Draws;
  return static_cast<double>(law.Successes - k) *
         static_cast<double>(law.Draws - k) /
         (static_cast<double>(k + 1) * static_cast<double>(unmarkedLeft));
}

// Sums P(X = k) from k = first, one step at a time towards k = last, until
// a term no longer changes the sum. Requires: the terms shrink along the
// way (first and last on the same side of the mode).
double sumFrom(const Hypergeometric& law, std::uint64_t first,
               std::uint64_t last) {
  double term = hypergeometricPmf(law, first);
  double sum = term;
  const double epsilon = std::numeric_limits<double>::epsilon();
  for (std::uint64_t k = first; k != last && term > sum * epsilon;) {
    if (last > k) {
      term *= ratioUp(law, k);
      ++k;
    } else {
      --k;
      term /= ratioUp(law, k);
    }
    sum += term;
  }
  return sum;
}

}  // namespace

bool isValidHypergeometric(const Hypergeometric& law) {
  return law.Population <= kMaxHypergeometricPopulation &&
         law.Successes <= law.Population && law.Draws <= law.Population;
}

std::uint64_t hypergeometricMinimum(const Hypergeometric& law) {
  assert(isValidHypergeometric(law));
  const std::uint64_t unmarked = law.Population - law.Successes;
  return law.Draws > unmarked ? law.Draws - unmarked : 0;
}

std::uint64_t hypergeometricMaximum(const Hypergeometric& law) {
  assert(isValidHypergeometric(law));
  return std::min(law.Successes, law.Draws);
}

// C(K, k) C(N - K, n - k) / C(N, n) equals
// Bin(k; K, p) Bin(n - k; N - K, p) / Bin(n; N, p) for every p in (0, 1);
// p near n / N keeps the denominator near its largest value. Boost.Math's
// binomial pdf is accurate for counts up to 2^53. Its hypergeometric
// distribution is not used: it takes 32-bit counts and fails (NaN) from a
// population of 2^31 on, and below that its pdf costs up to milliseconds a
// call (prime factorisation, populations up to 104729) or loses digits
// (about 1e-10 relative at 2^31).
double hypergeometricPmf(const Hypergeometric& law, std::uint64_t k) {
  const std::uint64_t low = hypergeometricMinimum(law);
  const std::uint64_t high = hypergeometricMaximum(law);
  if (k < low || k > high) return 0;
  if (low == high) return 1;
  const double p = pivot(law);
  const auto marked = static_cast<double>(law.Successes);
  const auto all = static_cast<double>(law.Population);
  const auto drawn = static_cast<double>(law.Draws);
  const auto hits = static_cast<double>(k);
  return binomialPmf(marked, p, hits) *
         binomialPmf(all - marked, p, drawn - hits) /
         binomialPmf(all, p, drawn);
}

double hypergeometricUpperTail(const Hypergeometric& law, std::uint64_t x) {
  const std::uint64_t low = hypergeometricMinimum(law);
  const std::uint64_t high = hypergeometricMaximum(law);
  if (x <= low) return 1;
  if (x > high) return 0;
  if (static_cast<double>(x) > approximateMode(law)) {
    return sumFrom(law, x, high);
  }
  return std::max(0.0, 1 - sumFrom(law, x - 1, low));
}

double hypergeometricLowerTail(const Hypergeometric& law, std::uint64_t x) {
  const std::uint64_t low = hypergeometricMinimum(law);
  const std::uint64_t high = hypergeometricMaximum(law);
  if (x >= high) return 1;
  if (x < low) return 0;
  if (static_cast<double>(x) < approximateMode(law)) {
    return sumFrom(law, x, low);
  }
  return std::max(0.0, 1 - sumFrom(law, x + 1, high));
}

}  // namespace lottery_verifier

/*
 * Reduces cells of observed and expected counts to a chi-square sum and its upper-tail
 * probability. Add sends a cell either to the running sum or to a shared pool, depending on its
 * expected count. Finish turns the pool into one last cell in local variables only, so it can be
 * called again after more cells are added.
 */
#include "tools/lottery_verifier/audit/fairness.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <cassert>
#include <cmath>
#include <limits>

#include "tools/lottery_verifier/audit/no_throw_policy.h"

namespace lottery_verifier {

double chiSquaredUpperTail(double chi2, int degreesOfFreedom) {
  assert(degreesOfFreedom >= 1 && chi2 >= 0);
  // Finish passes infinity for an outcome that had no chance, and the distribution is not
  // evaluated for it.
  if (std::isinf(chi2)) return 0;
  const boost::math::chi_squared_distribution<double, NoThrowPolicy>
      distribution(degreesOfFreedom);
  return boost::math::cdf(boost::math::complement(distribution, chi2));
}

void ChiSquareAccumulator::Add(std::uint64_t observed, double expected) {
  assert(std::isfinite(expected) && expected >= 0);
  const auto seen = static_cast<double>(observed);
  if (expected >= kMinExpectedPerCell) {
    const double difference = seen - expected;
    chi2_ += difference * difference / expected;
    ++cells_;
  } else {
    poolObserved_ += seen;
    poolExpected_ += expected;
  }
}

std::optional<ChiSquareTest> ChiSquareAccumulator::Finish() const {
  // The cells expecting too few make one last cell, unless they expect and
  // saw nothing; only that cell can expect nothing.
  const bool pooled = poolExpected_ > 0 || poolObserved_ > 0;
  const std::size_t cells = cells_ + (pooled ? 1 : 0);
  // One cell alone leaves no degree of freedom. Expected counts 10, 3 and 1 give one cell kept
  // apart and a pool expecting 4, so two cells and one degree of freedom.
  if (cells < 2) return std::nullopt;
  double chi2 = chi2_;
  if (pooled && poolExpected_ == 0) {
    chi2 = std::numeric_limits<double>::infinity();
  } else if (pooled) {
    const double difference = poolObserved_ - poolExpected_;
    chi2 += difference * difference / poolExpected_;
  }
  const int degreesOfFreedom = static_cast<int>(cells) - 1;
  return ChiSquareTest{chi2, degreesOfFreedom,
                       chiSquaredUpperTail(chi2, degreesOfFreedom)};
}

std::optional<ChiSquareTest> chiSquareGoodnessOfFit(
    std::span<const std::uint64_t> observed, std::span<const double> expected) {
  assert(observed.size() == expected.size());
  ChiSquareAccumulator test;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    test.Add(observed[i], expected[i]);
  }
  return test.Finish();
}

}  // namespace lottery_verifier

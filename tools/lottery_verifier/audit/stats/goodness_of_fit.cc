/*
 * Tests observed counts against expected ones in a single pass that keeps sums, not cells. Add
 * sorts each cell by its expected count, either into the running chi-square or into a pool of
 * sparse cells, and Finish settles what becomes of that pool once all cells are in. Rare hands out
 * the pool when it is too small for a cell of its own, and rareBinomialTest then tests it exactly.
 */
#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <cassert>
#include <cmath>

#include "tools/lottery_verifier/audit/stats/no_throw_policy.h"
#include "tools/lottery_verifier/audit/stats/top_law.h"

namespace lottery_verifier {

double chiSquaredUpperTail(double chi2, int degreesOfFreedom) {
  assert(degreesOfFreedom >= 1 && chi2 >= 0);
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
    const double term = difference * difference / expected;
    chi2_ += term;
    // Chi2OfOthers_ always leaves out the least cell's term. With cells expecting 8, 6 and 7, the
    // 8's term moves there when the 6 arrives, and the 7's goes there directly; the strict
    // comparison keeps the first of equals.
    if (cells_ == 0 || expected < leastExpected_) {
      if (cells_ != 0) chi2OfOthers_ += leastTerm_;
      leastObserved_ = seen;
      leastExpected_ = expected;
      leastTerm_ = term;
    } else {
      chi2OfOthers_ += term;
    }
    ++cells_;
  } else {
    poolCount_ += observed;
    poolObserved_ += seen;
    poolExpected_ += expected;
  }
}

std::optional<ChiSquareTest> ChiSquareAccumulator::Finish() const {
  // The cells expecting too few make one last cell, unless they expect and
  // saw nothing, or expect too few even together: then they join the cell
  // expecting least.
  const bool pooled = poolExpected_ > 0 || poolObserved_ > 0;
  // For example, cells expecting 20 and 6 with a pool expecting 3 give two cells, 20 and 9, and
  // one degree of freedom.
  const bool rare = pooled && poolExpected_ < kMinExpectedPerCell;
  const std::size_t cells = cells_ + (pooled && !rare ? 1 : 0);
  if (cells < 2) return std::nullopt;
  double chi2 = chi2_;
  if (rare) {
    const double expected = leastExpected_ + poolExpected_;
    const double difference = leastObserved_ + poolObserved_ - expected;
    // The least cell's old term is replaced by that of the merged cell, whose expected count is at
    // least kMinExpectedPerCell, so the divisor is not 0.
    chi2 = chi2OfOthers_ + difference * difference / expected;
  } else if (pooled) {
    const double difference = poolObserved_ - poolExpected_;
    chi2 += difference * difference / poolExpected_;
  }
  const int degreesOfFreedom = static_cast<int>(cells) - 1;
  return ChiSquareTest{chi2, degreesOfFreedom,
                       chiSquaredUpperTail(chi2, degreesOfFreedom)};
}

std::optional<RareCells> ChiSquareAccumulator::Rare() const {
  // With no other cell, the pooled cells hold every draw: nothing to test.
  const bool pooled = poolExpected_ > 0 || poolObserved_ > 0;
  if (!pooled || poolExpected_ >= kMinExpectedPerCell || cells_ == 0) {
    return std::nullopt;
  }
  return RareCells{poolCount_, poolExpected_};
}

RareTest rareBinomialTest(std::uint64_t draws, const RareCells& rare) {
  assert(rare.Expected >= 0 && rare.Expected <= static_cast<double>(draws));
  assert(rare.Observed <= draws);
  // The minimum holds p at 1 if rounding in the summed expectations takes the ratio above it.
  const double p =
      draws == 0 ? 0
                 : std::min(1.0, rare.Expected / static_cast<double>(draws));
  TopLaw law;
  law.AddBinomial(draws, p);
  RareTest test{rare.Observed, rare.Expected, law.UpperTail(rare.Observed), 0};
  if (p > 0) {
    const boost::math::binomial_distribution<double, NoThrowPolicy> binomial(
        static_cast<double>(draws), p);
    // The largest count is every draw, with chance p^draws: 0.01 for 2 draws at p = 0.1.
    test.MinP = boost::math::pdf(binomial, static_cast<double>(draws));
  }
  return test;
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

#include "tools/lottery_verifier/audit/fairness.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

namespace lottery_verifier {
namespace {

// Failures inside Boost.Math set errno and return a value instead of
// throwing; the arguments are checked before, so none is expected.
using NoThrowPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<
        boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<
        boost::math::policies::errno_on_error>>;

struct Cell {
  double Observed = 0;
  double Expected = 0;
};

// The cells of the test: the large ones as they are, the small ones pooled
// into a last cell, and cells with nothing expected or seen left out.
std::vector<Cell> poolCells(std::span<const std::uint64_t> observed,
                            std::span<const double> expected) {
  std::vector<Cell> cells;
  Cell pool;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    assert(std::isfinite(expected[i]) && expected[i] >= 0);
    const Cell cell{static_cast<double>(observed[i]), expected[i]};
    if (cell.Expected >= kMinExpectedPerCell) {
      cells.push_back(cell);
    } else {
      pool.Observed += cell.Observed;
      pool.Expected += cell.Expected;
    }
  }
  if (pool.Expected > 0 || pool.Observed > 0) cells.push_back(pool);
  return cells;
}

}  // namespace

double chiSquaredUpperTail(double chi2, int degreesOfFreedom) {
  assert(degreesOfFreedom >= 1 && chi2 >= 0);
  if (std::isinf(chi2)) return 0;
  const boost::math::chi_squared_distribution<double, NoThrowPolicy>
      distribution(degreesOfFreedom);
  return boost::math::cdf(boost::math::complement(distribution, chi2));
}

std::optional<ChiSquareTest> chiSquareGoodnessOfFit(
    std::span<const std::uint64_t> observed, std::span<const double> expected) {
  assert(observed.size() == expected.size());
  const std::vector<Cell> cells = poolCells(observed, expected);
  if (cells.size() < 2) return std::nullopt;
  double chi2 = 0;
  for (const Cell& cell : cells) {
    if (cell.Expected == 0) {
      chi2 = std::numeric_limits<double>::infinity();
      break;
    }
    const double difference = cell.Observed - cell.Expected;
    chi2 += difference * difference / cell.Expected;
  }
  const int degreesOfFreedom = static_cast<int>(cells.size()) - 1;
  return ChiSquareTest{chi2, degreesOfFreedom,
                       chiSquaredUpperTail(chi2, degreesOfFreedom)};
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/audit/stats/hazard.h"

#include <bit>
#include <cassert>
#include <vector>

namespace lottery_verifier {
namespace {

// Bins pooled for the test.
struct Cell {
  double AtRisk = 0;
  double Tops = 0;
};

// The cells of the test, from the farthest distances down (see hazardTest).
std::vector<Cell> pooledCells(const GapBins& bins, double p) {
  std::vector<Cell> kept;
  Cell carry;
  for (std::size_t b = kGapBinCount; b-- > 0;) {
    carry.AtRisk += static_cast<double>(bins.AtRisk[b]);
    carry.Tops += static_cast<double>(bins.Tops[b]);
    if (carry.AtRisk * p >= kMinExpectedPerCell) {
      kept.push_back(carry);
      carry = {};
    }
  }
  if (carry.AtRisk > 0 && !kept.empty()) {
    kept.back().AtRisk += carry.AtRisk;
    kept.back().Tops += carry.Tops;
  }
  return kept;
}

}  // namespace

std::size_t gapBin(std::uint64_t distance) {
  assert(distance >= 1);
  return static_cast<std::size_t>(std::bit_width(distance) - 1);
}

void GapBins::AddRun(std::uint64_t length, bool endedByTop) {
  assert(length >= 1);
  ++Runs;
  const std::size_t last = gapBin(length);
  for (std::size_t b = 0; b <= last; ++b) {
    const std::uint64_t low = std::uint64_t{1} << b;
    const std::uint64_t high = b == last ? length : 2 * low - 1;
    AtRisk[b] += high - low + 1;
  }
  if (endedByTop) ++Tops[last];
}

void GapBins::Merge(const GapBins& other) {
  for (std::size_t b = 0; b < kGapBinCount; ++b) {
    AtRisk[b] += other.AtRisk[b];
    Tops[b] += other.Tops[b];
  }
  Runs += other.Runs;
}

std::optional<ChiSquareTest> hazardTest(const GapBins& bins, double p) {
  assert(p > 0 && p < 1);
  const std::vector<Cell> cells = pooledCells(bins, p);
  if (cells.empty()) return std::nullopt;
  ChiSquareTest test;
  for (const Cell& cell : cells) {
    const double difference = cell.Tops - cell.AtRisk * p;
    test.Chi2 += difference * difference / (cell.AtRisk * p * (1 - p));
  }
  test.DegreesOfFreedom = static_cast<int>(cells.size());
  test.P = chiSquaredUpperTail(test.Chi2, test.DegreesOfFreedom);
  return test;
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/audit/stats/hazard.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <vector>

#include "tools/lottery_verifier/audit/stats/top_law.h"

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

// p^n by squaring: the same products, so the same bits, in every build.
double power(double p, std::uint64_t n) {
  double result = 1;
  for (double base = p; n != 0; n >>= 1) {
    if (n & 1) result *= base;
    if (n > 1) base *= base;
  }
  return result;
}

// The draws at risk at each distance: distance d in (Ends[j - 1], Ends[j]]
// (Ends[-1] = 0) has AtRisk[j] draws at risk, the runs of Ends[j] draws or
// more; AtRisk falls as j grows.
struct AtRiskSteps {
  std::vector<std::uint64_t> Ends;
  std::vector<std::uint64_t> AtRisk;

  explicit AtRiskSteps(const RunLengths& runs) {
    const std::span<const RunCount> topped = runs.Topped();
    const std::span<const RunCount> cut = runs.Cut();
    std::vector<std::uint64_t> counts;
    std::size_t a = 0, b = 0;
    while (a < topped.size() || b < cut.size()) {
      const std::uint64_t length =
          b == cut.size() ||
                  (a < topped.size() && topped[a].Length <= cut[b].Length)
              ? topped[a].Length
              : cut[b].Length;
      std::uint64_t n = 0;
      if (a < topped.size() && topped[a].Length == length)
        n += topped[a++].Runs;
      if (b < cut.size() && cut[b].Length == length) n += cut[b++].Runs;
      Ends.push_back(length);
      counts.push_back(n);
    }
    AtRisk.resize(counts.size());
    std::uint64_t sum = 0;
    for (std::size_t j = counts.size(); j-- > 0;) AtRisk[j] = sum += counts[j];
  }

  // The draws at risk at distance 1: every run's.
  std::uint64_t First() const { return AtRisk.empty() ? 0 : AtRisk[0]; }

  // The draws at risk at the distance `length`, an end.
  std::uint64_t At(std::uint64_t length) const {
    const auto it = std::lower_bound(Ends.begin(), Ends.end(), length);
    return AtRisk[static_cast<std::size_t>(it - Ends.begin())];
  }

  // The number of distances with at least `least` draws at risk: the
  // distances 1..D, D the last end whose draws at risk are that many.
  std::uint64_t WithAtLeast(std::uint64_t least) const {
    const auto it =
        std::partition_point(AtRisk.begin(), AtRisk.end(),
                             [&](std::uint64_t n) { return n >= least; });
    return it == AtRisk.begin() ? 0 : Ends[it - AtRisk.begin() - 1];
  }
};

// The least a >= 1 with p^a <= t, or 0 when there is none (t <= 0).
std::uint64_t leastPower(double p, double t) {
  if (!(t > 0)) return 0;
  if (p <= t) return 1;
  constexpr double kMost = 0x1p62;
  const double guess = std::ceil(std::log(t) / std::log(p));
  std::uint64_t a = guess < 1       ? 1
                    : guess > kMost ? static_cast<std::uint64_t>(kMost)
                                    : static_cast<std::uint64_t>(guess);
  while (a > 1 && power(p, a - 1) <= t) --a;
  while (power(p, a) > t) ++a;
  return a;
}

// The distances whose least p-value p^A_d is at most t.
std::uint64_t reaching(const AtRiskSteps& steps, double p, double t) {
  const std::uint64_t least = leastPower(p, t);
  return least == 0 ? 0 : steps.WithAtLeast(least);
}

}  // namespace

std::size_t gapBin(std::uint64_t distance) {
  assert(distance >= 1);
  return static_cast<std::size_t>(std::bit_width(distance) - 1);
}

void GapBins::AddRun(std::uint64_t length, bool endedByTop,
                     std::uint64_t times) {
  assert(length >= 1);
  Runs += times;
  const std::size_t last = gapBin(length);
  for (std::size_t b = 0; b <= last; ++b) {
    const std::uint64_t low = std::uint64_t{1} << b;
    const std::uint64_t high = b == last ? length : 2 * low - 1;
    AtRisk[b] += (high - low + 1) * times;
  }
  if (endedByTop) Tops[last] += times;
}

void GapBins::Merge(const GapBins& other) {
  for (std::size_t b = 0; b < kGapBinCount; ++b) {
    AtRisk[b] += other.AtRisk[b];
    Tops[b] += other.Tops[b];
  }
  Runs += other.Runs;
}

GapBins gapBins(const RunLengths& runs) {
  GapBins bins;
  for (const RunCount& c : runs.Topped()) bins.AddRun(c.Length, true, c.Runs);
  for (const RunCount& c : runs.Cut()) bins.AddRun(c.Length, false, c.Runs);
  return bins;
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

GuaranteeTest guaranteeTest(const RunLengths& runs, double p, double alpha) {
  assert(p > 0 && p < 1 && alpha >= 0 && alpha <= 1);
  const AtRiskSteps steps(runs);
  GuaranteeTest test;
  // Tarone's K: reaching(alpha / k) falls as k grows, so the least k with
  // reaching(alpha / k) <= k is found by bisection in [1, reaching(alpha)].
  std::uint64_t low = 1,
                high = std::max<std::uint64_t>(1, reaching(steps, p, alpha));
  while (low < high) {
    const std::uint64_t k = low + (high - low) / 2;
    if (reaching(steps, p, alpha / static_cast<double>(k)) <= k) {
      high = k;
    } else {
      low = k + 1;
    }
  }
  test.Distances = low;
  const double k = static_cast<double>(low);
  const std::uint64_t counted = reaching(steps, p, alpha / k);
  test.MinP = std::min(1.0, k * power(p, steps.First()));
  double least = 1;
  for (const RunCount& c : runs.Topped()) {
    if (c.Length > counted) break;
    const std::uint64_t atRisk = steps.At(c.Length);
    if (!(static_cast<double>(c.Runs) > static_cast<double>(atRisk) * p)) {
      continue;
    }
    TopLaw law;
    law.AddBinomial(atRisk, p);
    const double tail = law.UpperTail(c.Runs);
    if (test.Distance == 0 || tail < least) {
      least = tail;
      test.Distance = c.Length;
      test.AtRisk = atRisk;
      test.Tops = c.Runs;
    }
  }
  if (test.Distance != 0) test.P = std::min(1.0, k * least);
  return test;
}

}  // namespace lottery_verifier

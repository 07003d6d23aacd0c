/*
 * Walks the p-values from smallest to largest through an index array, so results land in input
 * order.
 */
#include "tools/lottery_verifier/audit/holm.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <numeric>

namespace lottery_verifier {

std::vector<double> holmAdjust(std::span<const double> p) {
  return holmAdjust(p, p.size());
}

std::vector<double> holmAdjust(std::span<const double> p, std::size_t family) {
  assert(family >= p.size());
  assert(std::all_of(p.begin(), p.end(),
                     [](double value) { return value >= 0 && value <= 1; }));
  std::vector<std::size_t> order(p.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  std::vector<double> adjusted(p.size());
  double running = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Since k < p.size() <= family, the multiplier is at least 1. For 0.02 and 0.03 in a family of
    // 2, the products are 0.04 and 0.03, and the running maximum lifts the second to 0.04.
    const auto multiplier = static_cast<double>(family - k);
    running = std::max(running, std::min(1.0, multiplier * p[order[k]]));
    adjusted[order[k]] = running;
  }
  return adjusted;
}

}  // namespace lottery_verifier

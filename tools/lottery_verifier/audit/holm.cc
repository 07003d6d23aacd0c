#include "tools/lottery_verifier/audit/holm.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

namespace lottery_verifier {
namespace {

// The tests not yet found, by rank of their smallest attainable p-value:
// how many there are in a prefix of the ranks, and which has the least
// p-value. A segment tree over the ranks; each node keeps its leaves'
// count and least (P, test).
class RemainingTests {
 public:
  using Least = std::pair<double, std::size_t>;  // (P, test)
  struct Node {
    std::size_t Count = 0;
    Least Min{std::numeric_limits<double>::infinity(), 0};
  };

  explicit RemainingTests(std::span<const Least> byRank) {
    while (leaves_ < byRank.size()) leaves_ *= 2;
    nodes_.assign(2 * leaves_, Node{});
    for (std::size_t r = 0; r < byRank.size(); ++r) {
      nodes_[leaves_ + r] = Node{1, byRank[r]};
    }
    for (std::size_t k = leaves_ - 1; k >= 1; --k) update(k);
  }

  // The tests of ranks [0, end): their count and the least (P, test).
  Node Prefix(std::size_t end) const {
    Node got;
    for (std::size_t lo = leaves_, hi = leaves_ + end; lo < hi;
         lo /= 2, hi /= 2) {
      if (lo & 1) got = join(got, nodes_[lo++]);
      if (hi & 1) got = join(got, nodes_[--hi]);
    }
    return got;
  }

  void Remove(std::size_t rank) {
    std::size_t k = leaves_ + rank;
    nodes_[k] = Node{};
    for (k /= 2; k >= 1; k /= 2) update(k);
  }

 private:
  static Node join(const Node& a, const Node& b) {
    return Node{a.Count + b.Count, std::min(a.Min, b.Min)};
  }
  void update(std::size_t k) {
    nodes_[k] = join(nodes_[2 * k], nodes_[2 * k + 1]);
  }

  std::size_t leaves_ = 1;
  std::vector<Node> nodes_;
};

}  // namespace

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

TaroneHolm taroneHolmAdjust(std::span<const double> p,
                            std::span<const double> minP, double alpha) {
  assert(p.size() == minP.size());
  assert(alpha >= 0 && alpha <= 1);
  const std::size_t n = p.size();
  // The tests by their smallest attainable p-value.
  std::vector<std::size_t> byLeast(n);
  std::iota(byLeast.begin(), byLeast.end(), std::size_t{0});
  std::stable_sort(
      byLeast.begin(), byLeast.end(),
      [&](std::size_t a, std::size_t b) { return minP[a] < minP[b]; });
  std::vector<double> least(n);
  std::vector<std::size_t> rank(n);
  std::vector<RemainingTests::Least> leaves(n);
  for (std::size_t r = 0; r < n; ++r) {
    const std::size_t i = byLeast[r];
    assert(p[i] >= 0 && p[i] <= 1 && minP[i] >= 0 && minP[i] <= 1);
    least[r] = minP[i];
    rank[i] = r;
    leaves[r] = {std::max(p[i], minP[i]), i};
  }
  // The ranks counted at k: those with k minP < alpha, a prefix.
  auto counted = [&](std::size_t k) {
    const auto scale = static_cast<double>(k);
    return static_cast<std::size_t>(
        std::partition_point(least.begin(), least.end(),
                             [&](double q) { return scale * q < alpha; }) -
        least.begin());
  };
  // Tests not counted at k = 1 are counted at no k: only the others are
  // kept.
  RemainingTests remaining(
      std::span<const RemainingTests::Least>(leaves).first(counted(1)));
  auto fits = [&](std::size_t k) {
    return remaining.Prefix(counted(k)).Count <= k;
  };
  TaroneHolm result;
  result.Adjusted.assign(n, 1.0);
  if (n == 0) return result;
  // The least k that fits: every k from it on fits too, since c(k) falls
  // as k grows.
  std::size_t lo = 1, hi = n;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (fits(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  std::size_t k = lo;
  result.LeftOut = n - remaining.Prefix(counted(k)).Count;
  double running = 0;
  while (running < 1) {
    // Tests leaving R only lower c(k): the least k that fits can only fall.
    while (k > 1 && fits(k - 1)) --k;
    const RemainingTests::Node step = remaining.Prefix(counted(k));
    if (step.Count == 0) break;
    const auto [value, test] = step.Min;
    running = std::max(running, std::min(1.0, static_cast<double>(k) * value));
    result.Adjusted[test] = running;
    remaining.Remove(rank[test]);
  }
  return result;
}

}  // namespace lottery_verifier

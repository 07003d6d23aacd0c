#include "tools/lottery_verifier/audit/stats/holm.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

namespace lottery_verifier {
namespace {

// The tests not yet found, by rank of their smallest attainable p-value:
// how many there are in a prefix of the ranks, and which has the least
// p-value. A segment tree over the ranks, bottom-up, of 2 nodes a rank
// (counts and least values join in any order); each node keeps its
// leaves' count and least (P, test), 16 bytes: a family holds a test of
// every player who can reach the level.
class RemainingTests {
 public:
  struct Node {
    double P = std::numeric_limits<double>::infinity();  // the least (P, test)
    std::uint32_t Test = 0;
    std::uint32_t Count = 0;
  };

  // The tests of ranks [0, size): leaf(r) gives the (P, test) of rank r.
  template <typename Leaf>
  RemainingTests(std::size_t size, Leaf leaf)
      : leaves_(std::max<std::size_t>(1, size)), nodes_(2 * leaves_) {
    for (std::size_t r = 0; r < size; ++r) {
      const auto [value, test] = leaf(r);
      nodes_[leaves_ + r] = Node{value, test, 1};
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
  // The least P, then the first test, is the least.
  static Node join(const Node& a, const Node& b) {
    const bool first = a.P < b.P || (a.P == b.P && a.Test <= b.Test);
    const Node& least = first ? a : b;
    return Node{least.P, least.Test, a.Count + b.Count};
  }
  void update(std::size_t k) {
    nodes_[k] = join(nodes_[2 * k], nodes_[2 * k + 1]);
  }

  std::size_t leaves_;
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
    const auto multiplier = static_cast<double>(family - k);
    running = std::max(running, std::min(1.0, multiplier * p[order[k]]));
    adjusted[order[k]] = running;
  }
  return adjusted;
}

TaroneHolm taroneHolmAdjust(std::span<const double> p,
                            std::span<const double> minP, double alpha) {
  return taroneHolmAdjust(p, minP, {}, alpha);
}

TaroneHolm taroneHolmAdjust(std::span<const double> p,
                            std::span<const double> minP,
                            std::span<const double> certainMinP, double alpha) {
  assert(p.size() == minP.size());
  assert(alpha >= 0 && alpha <= 1);
  const std::size_t n = p.size();
  // Tests are numbered in 32 bits (4 bytes each in the tree's nodes).
  assert(n <= std::numeric_limits<std::uint32_t>::max());
  // The tests' smallest attainable p-values in ascending order (ties in
  // input order), and the rank of each test there.
  std::vector<double> least(n);
  std::vector<std::uint32_t> rank(n);
  std::vector<std::uint32_t> byLeast(n);
  std::iota(byLeast.begin(), byLeast.end(), std::uint32_t{0});
  std::stable_sort(
      byLeast.begin(), byLeast.end(),
      [&](std::uint32_t a, std::uint32_t b) { return minP[a] < minP[b]; });
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint32_t i = byLeast[r];
    assert(p[i] >= 0 && p[i] <= 1 && minP[i] >= 0 && minP[i] <= 1);
    least[r] = minP[i];
    rank[i] = static_cast<std::uint32_t>(r);
  }
  // How many of the sorted least p-values `sorted` are counted at k: those
  // with k minP < alpha, a prefix.
  auto countedOf = [&](const std::vector<double>& sorted, std::size_t k) {
    const auto scale = static_cast<double>(k);
    return static_cast<std::size_t>(
        std::partition_point(sorted.begin(), sorted.end(),
                             [&](double q) { return scale * q < alpha; }) -
        sorted.begin());
  };
  auto counted = [&](std::size_t k) { return countedOf(least, k); };
  // The tests of p-value 1 after them: only their count at k is read (one
  // of them is taken at a step only when no other is counted, and its value,
  // 1, ends the steps).
  std::vector<double> certain(certainMinP.begin(), certainMinP.end());
  std::sort(certain.begin(), certain.end());
  auto countedCertain = [&](std::size_t k) { return countedOf(certain, k); };
  // Tests not counted at k = 1 are counted at no k: only the others are
  // kept.
  RemainingTests remaining(counted(1), [&](std::size_t r) {
    const std::uint32_t i = byLeast[r];
    return std::pair{std::max(p[i], minP[i]), i};
  });
  byLeast = {};
  auto countAt = [&](std::size_t k) {
    return remaining.Prefix(counted(k)).Count + countedCertain(k);
  };
  auto fits = [&](std::size_t k) { return countAt(k) <= k; };
  TaroneHolm result;
  result.Adjusted.assign(n, 1.0);
  const std::size_t family = n + certain.size();
  if (family == 0) return result;
  // The least k that fits: every k from it on fits too, since c(k) falls
  // as k grows.
  std::size_t lo = 1, hi = family;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (fits(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  std::size_t k = lo;
  result.LeftOut = family - countAt(k);
  double running = 0;
  while (running < 1) {
    // Tests leaving R only lower c(k): the least k that fits can only fall.
    while (k > 1 && fits(k - 1)) --k;
    const RemainingTests::Node step = remaining.Prefix(counted(k));
    if (step.Count == 0) {
      // A test of p-value 1, or none: the steps end.
      break;
    }
    const double value = step.P;
    const std::size_t test = step.Test;
    running = std::max(running, std::min(1.0, static_cast<double>(k) * value));
    result.Adjusted[test] = running;
    remaining.Remove(rank[test]);
  }
  return result;
}

}  // namespace lottery_verifier

/*
 * Keeps two lists of run counts, sorted by length, and changes them only in ways that keep that
 * order. Single additions use a binary search, whole laws are joined by a linear merge, and a
 * decoded list is moved in as it stands.
 */
#include "tools/lottery_verifier/audit/stats/run_lengths.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace lottery_verifier {
namespace {

void addTo(std::vector<RunCount>& counts, std::uint64_t length,
           std::uint64_t times) {
  auto at = std::lower_bound(
      counts.begin(), counts.end(), length,
      [](const RunCount& c, std::uint64_t l) { return c.Length < l; });
  // The search stops at the first length not below the new one: either the same length, or the
  // place where inserting keeps the order.
  if (at != counts.end() && at->Length == length) {
    at->Runs += times;
  } else {
    counts.insert(at, RunCount{length, times});
  }
}

// `into` with the counts of `other` added, lengths in order.
void mergeInto(std::vector<RunCount>& into, std::span<const RunCount> other) {
  if (other.empty()) return;
  std::vector<RunCount> merged;
  merged.reserve(into.size() + other.size());
  std::size_t a = 0, b = 0;
  while (a < into.size() || b < other.size()) {
    if (b == other.size() ||
        (a < into.size() && into[a].Length < other[b].Length)) {
      merged.push_back(into[a++]);
    } else if (a == into.size() || other[b].Length < into[a].Length) {
      merged.push_back(other[b++]);
    } else {
      merged.push_back({into[a].Length, into[a].Runs + other[b].Runs});
      ++a;
      ++b;
    }
  }
  // The result is built aside, so `other` may view `into` itself; each count is then doubled.
  into = std::move(merged);
}

}  // namespace

void RunLengths::Add(std::uint64_t length, bool endedByTop,
                     std::uint64_t times) {
  assert(length >= 1);
  // A count of 0 would break the rule that stored counts are at least 1.
  if (times == 0) return;
  addTo(endedByTop ? topped_ : cut_, length, times);
}

void RunLengths::Merge(const RunLengths& other) {
  mergeInto(topped_, other.topped_);
  mergeInto(cut_, other.cut_);
}

std::uint64_t RunLengths::Runs() const {
  std::uint64_t runs = 0;
  for (const RunCount& c : topped_) runs += c.Runs;
  for (const RunCount& c : cut_) runs += c.Runs;
  return runs;
}

void RunLengths::SetTopped(std::vector<RunCount> topped) {
  assert(topped_.empty());
  topped_ = std::move(topped);
}

}  // namespace lottery_verifier

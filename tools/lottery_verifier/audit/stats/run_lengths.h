// The runs of draws between a player's top outcomes of a weight list, by
// their exact length: how many runs of each length a top outcome ended and
// how many the player's last draw cut off. The hazard tests (hazard.h) read
// the draws at risk and the top outcomes at each distance from them.
//
// Invariants: each of the two lists holds each length at most once, in
// increasing order, with a count of at least 1; so the memory is 16 bytes
// a distinct length of each kind, and a RunLengths of no run holds nothing
// on the heap. Distinct lengths of runs of n draws in all are fewer than
// sqrt(2 n). Not for use by several threads at once while one changes it.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_RUN_LENGTHS_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_RUN_LENGTHS_H_

#include <cstdint>
#include <span>
#include <vector>

namespace lottery_verifier {

// Runs of one length and how many there are.
struct RunCount {
  std::uint64_t Length = 0;  // at least 1
  std::uint64_t Runs = 0;    // at least 1
  bool operator==(const RunCount&) const = default;
};

class RunLengths {
 public:
  // Adds `times` runs of `length` draws, ended by a top outcome when
  // `endedByTop`, else cut off by the player's last draw.
  // Work: a binary search, and a move of the longer lengths when `length`
  // is new. Requires: length >= 1.
  void Add(std::uint64_t length, bool endedByTop, std::uint64_t times = 1);

  // Adds the runs of `other`: the runs of both.
  void Merge(const RunLengths& other);

  // The runs ended by a top outcome and those cut off, by length.
  std::span<const RunCount> Topped() const { return topped_; }
  std::span<const RunCount> Cut() const { return cut_; }

  // Returns the runs added, of either kind.
  std::uint64_t Runs() const;

  bool Empty() const { return topped_.empty() && cut_.empty(); }

  // Makes the runs ended by a top those of `topped`, which must hold
  // lengths in increasing order, each once with a count of at least 1
  // (a decoder checks it). Requires: no run ended by a top added yet.
  void SetTopped(std::vector<RunCount> topped);

  bool operator==(const RunLengths&) const = default;

 private:
  std::vector<RunCount> topped_;
  std::vector<RunCount> cut_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_RUN_LENGTHS_H_

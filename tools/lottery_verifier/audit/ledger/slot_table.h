// An ichiban issue's shuffled pool, as the audit keeps it for the claims of
// the issue's records.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_SLOT_TABLE_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_SLOT_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/swap_targets.h"

namespace lottery_verifier {

// The index of the reward list entry in each slot of a shuffled pool, in
// the narrowest type that holds every index: 1 byte a slot for lists of up
// to 256 entries, 2 up to 65,536, else 4. Empty until built.
class SlotTable {
 public:
  // The bytes the table of a pool of `slots` slots filled from a list of
  // `entries` entries takes.
  static std::uint64_t Bytes(std::size_t entries, std::uint64_t slots);

  bool Built() const { return built_; }

  // Builds the table of `rewards` shuffled with `key` for `issueID`, with
  // swap targets from `engine` on up to `threads` threads.
  // Requires: poolSize(rewards) succeeded.
  void Build(DrawEngine engine, unsigned threads, const DrawKey& key,
             std::int64_t issueID, const std::vector<RewardItem>& rewards);

  // Gives the table's memory back; Built() is false after.
  void Drop();

  // The entry's index in the slot (from 0). Requires: Built() and slot
  // lies in the pool.
  std::size_t At(std::uint64_t slot) const {
    if (!narrow_.empty()) return narrow_[slot];
    if (!middle_.empty()) return middle_[slot];
    return wide_[slot];
  }

 private:
  bool built_ = false;
  std::vector<std::uint8_t> narrow_;
  std::vector<std::uint16_t> middle_;
  std::vector<std::uint32_t> wide_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_SLOT_TABLE_H_

// The ichiban draw: a finite pool of prizes dealt into numbered slots by a
// shuffle keyed with the server seed and the issue.

#ifndef LOTTERY_VERIFIER_VERIFY_ICHIBAN_H_
#define LOTTERY_VERIFIER_VERIFY_ICHIBAN_H_

#include <cassert>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/progress.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/swap_targets.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

// The largest pool the draws accept, in slots. A full table of this many
// slots takes at most 800 MB and well under a minute on two cores. Fuzzing
// builds lower it so that every run stays short.
#ifdef LV_MAX_POOL_SLOTS
inline constexpr std::uint64_t kMaxPoolSlots = LV_MAX_POOL_SLOTS;
#else
inline constexpr std::uint64_t kMaxPoolSlots = 200'000'000;
#endif

// Returns the number of slots the rewards fill (the sum of the positive
// counts). Fails with "pool of N slots exceeds the limit of M" when that
// exceeds kMaxPoolSlots; the sum itself never overflows.
Result<std::uint64_t> poolSize(const std::vector<RewardItem>& rewards);

// Returns the pool before shuffling: for each entry in order, Count slots
// holding that entry's index in `rewards` (none for Count <= 0).
// Requires: poolSize(rewards) succeeded and every index fits in Index.
template <typename Index = std::uint32_t>
std::vector<Index> expandSlots(const std::vector<RewardItem>& rewards) {
  assert(rewards.empty() ||
         rewards.size() - 1 <= std::numeric_limits<Index>::max());
  std::vector<Index> slots;
  for (std::size_t index = 0; index < rewards.size(); ++index) {
    if (rewards[index].Count > 0) {
      slots.insert(slots.end(), static_cast<std::size_t>(rewards[index].Count),
                   static_cast<Index>(index));
    }
  }
  return slots;
}

// Shuffles `slots` in place from the last element down: step i (n-1 down to
// 1) swaps elements i and j = drawValue(key, "shuffle:<i>|issue:<issueID>",
// i + 1). A pool of one slot, or none, stays as it is. Reports the steps
// done to `progress`.
// Requires: slots.size() <= kMaxPoolSlots.
template <typename Index>
void shuffleSlots(const DrawKey& key, std::int64_t issueID,
                  std::span<Index> slots, const ProgressFn& progress = {});

// As above, with the swap targets computed by `engine` on up to `threads`
// threads (see SwapTargets); the result is the same. Many small pools
// shuffled one per thread side by side take kMultiBuffer and 1 thread.
template <typename Index>
void shuffleSlots(DrawEngine engine, unsigned threads, const DrawKey& key,
                  std::int64_t issueID, std::span<Index> slots,
                  const ProgressFn& progress = {});

// Returns the position in the unshuffled pool of the element that the
// shuffle of an n-slot pool puts at position `slot` (from 0), without
// building the pool: costs n - slot draw values and constant memory.
// Reports the steps done to `progress`.
// Requires: slot < n <= kMaxPoolSlots.
std::uint64_t traceSlot(const DrawKey& key, std::int64_t issueID,
                        std::uint64_t n, std::uint64_t slot,
                        const ProgressFn& progress = {});

// Returns the index in `rewards` of the entry that fills unshuffled
// position `position`. Requires: position < poolSize(rewards).
std::size_t rewardAtPosition(const std::vector<RewardItem>& rewards,
                             std::uint64_t position);

// The inputs of an ichiban draw once they are known to be drawable.
struct IchibanInputs {
  std::vector<std::uint8_t> SeedKey;
  std::uint64_t PoolSize = 0;  // in [1, kMaxPoolSlots]
};

// True when the shuffled pool of an issue lacks an argument it needs: the
// seed or rewards text is empty, or the issue is 0. Such a pool is not
// shuffled: the front ends report the missing arguments instead.
bool ichibanTableArgumentsMissing(std::string_view seedHex,
                                  std::int64_t issueID,
                                  std::string_view rewards);

// True when an ichiban draw lacks an argument it needs: those of
// ichibanTableArgumentsMissing, or the slot is 0. Such a draw is not run:
// the front ends report the missing arguments instead of a draw failure.
bool ichibanArgumentsMissing(std::string_view seedHex, std::int64_t issueID,
                             std::int64_t slotIndex, std::string_view rewards);

// True when slot `slotIndex` (from 1) is one of a pool's `poolSize` slots:
// 1 <= slotIndex <= poolSize.
inline bool slotInPool(std::int64_t slotIndex, std::uint64_t poolSize) {
  return slotIndex > 0 && static_cast<std::uint64_t>(slotIndex) <= poolSize;
}

// Checks, in this order: the pool is not empty ("no slots generated from
// rewards") nor too large (see poolSize), the slot lies in [1, pool size]
// ("slot index %d out of range [1, %d]"), and the seed decodes ("invalid
// seed: ..."); the first that fails decides the error.
Result<IchibanInputs> checkIchiban(std::string_view seedHex,
                                   std::int64_t slotIndex,
                                   const std::vector<RewardItem>& rewards);

// Returns whether checkIchiban succeeds, for a caller that decodes each
// seed and sizes each pool once for many draws: `seedDecodes` says whether
// the seed decodes, and `poolSize` is poolSize's value for the rewards, or
// 0 when it failed. When it returns false, checkIchiban names the failure.
inline bool ichibanChecksPass(bool seedDecodes, std::int64_t slotIndex,
                              std::uint64_t poolSize) {
  // An empty pool holds no slot.
  return seedDecodes && slotInPool(slotIndex, poolSize);
}

// The inputs of an issue's whole shuffled table once they are known to be
// shufflable.
struct IchibanTableInputs {
  std::vector<std::uint8_t> SeedKey;
  std::uint64_t PoolSize = 0;  // in [0, kMaxPoolSlots]; 0 gives no rows
};

// Checks, in this order, that the pool is not too large (see poolSize) and
// that the seed decodes ("invalid seed: ..."); the first that fails decides
// the error. An empty pool passes: its table has no rows.
Result<IchibanTableInputs> checkIchibanTable(
    std::string_view seedHex, const std::vector<RewardItem>& rewards);

// Returns the index in `rewards` of the prize at position `slot` (from 0)
// of the shuffled n-slot pool, by traceSlot. Requires: n ==
// poolSize(rewards) and slot < n.
std::size_t prizeOfSlot(const DrawKey& key, std::int64_t issueID,
                        const std::vector<RewardItem>& rewards, std::uint64_t n,
                        std::uint64_t slot, const ProgressFn& progress = {});

// Recomputes the prize of slot `slotIndex` (from 1): checkIchiban, then
// prizeOfSlot. The text shows the pool size, the slot and the prize.
// Reports the shuffle steps traced to `progress`.
DrawResult VerifyIchiban(std::string_view seedHex, std::int64_t issueID,
                         std::int64_t slotIndex,
                         const std::vector<RewardItem>& rewardsInput,
                         const ProgressFn& progress = {});

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_ICHIBAN_H_

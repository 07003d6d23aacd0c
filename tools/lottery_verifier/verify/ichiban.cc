/*
 * Deals a finite prize pool into numbered slots with a keyed shuffle, and works out one slot's
 * prize without building the pool. Both routes take their swap targets from SwapTargets in chunks:
 * shuffleWith applies them from the highest step down, while traceSlot reads them upwards to
 * follow a single element back to its unshuffled position. VerifyIchiban runs the checks first,
 * since the tracing functions only assert their ranges, then maps the traced position to a reward
 * entry through the running sum of the counts. Nothing is kept between calls.
 */
#include "tools/lottery_verifier/verify/ichiban.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/swap_targets.h"

namespace lottery_verifier {
namespace {

// Steps whose swap targets are computed together.
constexpr std::uint64_t kChunk = 1 << 20;

// Peels digits off the low end and inserts each in front, so 205 grows as "5", "05", "205". The
// do-while makes zero give "0" rather than an empty text.
std::string decimal(unsigned __int128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace

Result<std::uint64_t> poolSize(const std::vector<RewardItem>& rewards) {
  unsigned __int128 total = 0;  // cannot overflow: 2^63 per entry at most
  for (const RewardItem& item : rewards) {
    if (item.Count > 0) total += static_cast<std::uint64_t>(item.Count);
  }
  // The limit is tested on the 128-bit sum, so the narrowing below loses nothing.
  if (total > kMaxPoolSlots) {
    return Error{"pool of " + decimal(total) + " slots exceeds the limit of " +
                 decimal(kMaxPoolSlots)};
  }
  return static_cast<std::uint64_t>(total);
}

namespace {

// Shuffles with the targets that fill(first, out) computes, as
// SwapTargets does for steps first, first + 1, ...
template <typename Index, typename Fill>
void shuffleWith(const Fill& fill, std::span<Index> slots,
                 const ProgressFn& progress) {
  assert(slots.size() <= kMaxPoolSlots);
  // Swap targets are random, so each swap would wait on memory; fetching
  // the target a few steps ahead lets those waits overlap.
  constexpr std::uint64_t kAhead = 16;
  // Reused by all chunks and never longer than kChunk entries, which bounds it to 4 MiB whatever
  // the pool size.
  std::vector<std::uint32_t> targets;
  std::uint64_t steps = slots.size() > 1 ? slots.size() - 1 : 0;
  // Steps run from n - 1 down to 1; each chunk covers steps [low, high).
  for (std::uint64_t high = slots.size(); high > 1;) {
    // The last chunk stops at step 1, as step 0 could only swap slot 0 with itself. With n =
    // 3,000,000 the chunks start at 1,951,424, then 902,848, then 1.
    std::uint64_t low = high - 1 > kChunk ? high - kChunk : 1;
    targets.resize(high - low);
    fill(low, std::span<std::uint32_t>(targets));
    for (std::uint64_t i = high; i-- > low;) {
      // Only this chunk's targets are known, so its last kAhead steps have nothing further to
      // fetch.
      if (i >= low + kAhead) {
        __builtin_prefetch(&slots[targets[i - kAhead - low]], 1);
      }
      // The swaps must run in descending i, because each one acts on what the higher steps left
      // behind.
      std::swap(slots[i], slots[targets[i - low]]);
    }
    high = low;
    // Steps 1 to low - 1 are still to run, so the rest of `steps` is done; the last call reports
    // steps of steps.
    if (progress) progress(steps - (low - 1), steps);
  }
}

}  // namespace

template <typename Index>
void shuffleSlots(const DrawKey& key, std::int64_t issueID,
                  std::span<Index> slots, const ProgressFn& progress) {
  // The lambda may capture by reference because shuffleWith calls it only before returning.
  shuffleWith<Index>(
      [&](std::uint64_t first, std::span<std::uint32_t> out) {
        SwapTargets(key, issueID, first, out);
      },
      slots, progress);
}

template <typename Index>
void shuffleSlots(DrawEngine engine, unsigned threads, const DrawKey& key,
                  std::int64_t issueID, std::span<Index> slots,
                  const ProgressFn& progress) {
  shuffleWith<Index>(
      [&](std::uint64_t first, std::span<std::uint32_t> out) {
        SwapTargets(engine, threads, key, issueID, first, out);
      },
      slots, progress);
}

// The templates are defined in this source file, so other files can link only against the index
// types instantiated here; a new Index type needs its own pair of lines.
template void shuffleSlots<std::uint8_t>(const DrawKey&, std::int64_t,
                                         std::span<std::uint8_t>,
                                         const ProgressFn&);
template void shuffleSlots<std::uint16_t>(const DrawKey&, std::int64_t,
                                          std::span<std::uint16_t>,
                                          const ProgressFn&);
template void shuffleSlots<std::uint32_t>(const DrawKey&, std::int64_t,
                                          std::span<std::uint32_t>,
                                          const ProgressFn&);
template void shuffleSlots<std::uint8_t>(DrawEngine, unsigned, const DrawKey&,
                                         std::int64_t, std::span<std::uint8_t>,
                                         const ProgressFn&);
template void shuffleSlots<std::uint16_t>(DrawEngine, unsigned, const DrawKey&,
                                          std::int64_t,
                                          std::span<std::uint16_t>,
                                          const ProgressFn&);
template void shuffleSlots<std::uint32_t>(DrawEngine, unsigned, const DrawKey&,
                                          std::int64_t,
                                          std::span<std::uint32_t>,
                                          const ProgressFn&);

// Undoes the shuffle for one element. With n = 4 and targets 1, 1, 0 for steps 3, 2, 1, slot 2
// starts at its own target 1; step 3 also has target 1, so the element came from position 3.
std::uint64_t traceSlot(const DrawKey& key, std::int64_t issueID,
                        std::uint64_t n, std::uint64_t slot,
                        const ProgressFn& progress) {
  assert(slot < n && n <= kMaxPoolSlots);
  // Step `slot` moves the element at its target into `slot` for good; the
  // later-numbered steps, which ran before it, tell where that came from.
  // Position 0 is never a step's i: it holds what the steps leave there.
  std::vector<std::uint32_t> targets;
  std::uint64_t pos = 0;
  std::uint64_t first = 1;
  if (slot > 0) {
    std::uint32_t own = 0;
    SwapTargets(key, issueID, slot, {&own, 1});
    pos = own;
    // Steps below `slot` touch only lower positions, so they cannot change what `slot` holds and
    // are skipped.
    first = slot + 1;
  }
  for (std::uint64_t low = first; low < n;) {
    std::uint64_t high = std::min(n, low + kChunk);
    targets.resize(high - low);
    SwapTargets(key, issueID, low, targets);
    for (std::uint64_t i = low; i < high; ++i) {
      // Before this test pos is below i, so a step that swaps i with itself never matches. Steps
      // must be read in ascending order, since a new pos is compared with the targets of the steps
      // after it.
      if (targets[i - low] == pos) pos = i;
    }
    low = high;
    // The slot's own step is not counted, and the last slot, which has no steps above it, gives no
    // report.
    if (progress) progress(low - first, n - first);
  }
  return pos;
}

std::size_t rewardAtPosition(const std::vector<RewardItem>& rewards,
                             std::uint64_t position) {
  std::vector<std::uint64_t> ends;  // running sum of the positive counts
  ends.reserve(rewards.size());
  std::uint64_t sum = 0;
  for (const RewardItem& item : rewards) {
    if (item.Count > 0) sum += static_cast<std::uint64_t>(item.Count);
    // Entries without slots repeat the previous sum, which keeps the indices of `ends` and
    // `rewards` equal.
    ends.push_back(sum);
  }
  assert(position < sum);
  // The first end greater than the position marks the entry. Counts 3, 0, 2 give ends 3, 3, 5:
  // position 2 finds entry 0, and position 3 passes over the empty entry 1 to entry 2.
  return static_cast<std::size_t>(
      std::upper_bound(ends.begin(), ends.end(), position) - ends.begin());
}

bool ichibanTableArgumentsMissing(std::string_view seedHex,
                                  std::int64_t issueID,
                                  std::string_view rewards) {
  return seedHex.empty() || issueID == 0 || rewards.empty();
}

bool ichibanArgumentsMissing(std::string_view seedHex, std::int64_t issueID,
                             std::int64_t slotIndex, std::string_view rewards) {
  // Only 0 counts as missing; a negative slot gets past this test and is refused by checkIchiban
  // as out of range.
  return ichibanTableArgumentsMissing(seedHex, issueID, rewards) ||
         slotIndex == 0;
}

Result<IchibanInputs> checkIchiban(std::string_view seedHex,
                                   std::int64_t slotIndex,
                                   const std::vector<RewardItem>& rewards) {
  Result<std::uint64_t> size = poolSize(rewards);
  // Tested ahead of the slot, or an empty pool would be reported as a slot outside [1, 0].
  if (size.has_value() && size.value() == 0) {
    return Error{"no slots generated from rewards"};
  }
  if (!size.has_value()) return size.error();
  const std::uint64_t n = size.value();
  if (!slotInPool(slotIndex, n)) {
    return Error{"slot index " + std::to_string(slotIndex) +
                 " out of range [1, " + std::to_string(n) + "]"};
  }
  // An empty seed text decodes to an empty key without failure, so ichibanArgumentsMissing is the
  // test that catches it.
  HexDecoding seed = decodeHex(seedHex);
  if (seed.Failure) return WrapError("invalid seed", *seed.Failure);
  return IchibanInputs{std::move(seed.Bytes), n};
}

Result<IchibanTableInputs> checkIchibanTable(
    std::string_view seedHex, const std::vector<RewardItem>& rewards) {
  Result<std::uint64_t> size = poolSize(rewards);
  if (!size.has_value()) return size.error();
  HexDecoding seed = decodeHex(seedHex);
  if (seed.Failure) return WrapError("invalid seed", *seed.Failure);
  return IchibanTableInputs{std::move(seed.Bytes), size.value()};
}

std::size_t prizeOfSlot(const DrawKey& key, std::int64_t issueID,
                        const std::vector<RewardItem>& rewards, std::uint64_t n,
                        std::uint64_t slot, const ProgressFn& progress) {
  assert(slot < n);
  // traceSlot returns a position below n, which meets rewardAtPosition's requirement as long as n
  // is the pool size of these same rewards.
  return rewardAtPosition(rewards, traceSlot(key, issueID, n, slot, progress));
}

DrawResult VerifyIchiban(std::string_view seedHex, std::int64_t issueID,
                         std::int64_t slotIndex,
                         const std::vector<RewardItem>& rewardsInput,
                         const ProgressFn& progress) {
  Result<IchibanInputs> inputs = checkIchiban(seedHex, slotIndex, rewardsInput);
  if (!inputs) return DrawResult{0, "", inputs.error()};
  const std::uint64_t n = inputs.value().PoolSize;
  // The temporary DrawKey lives until the whole expression is evaluated, and `prize` refers into
  // the caller's vector, not into anything temporary. checkIchiban has ensured slotIndex >= 1, so
  // subtracting 1 for the zero-based slot cannot wrap.
  const RewardItem& prize = rewardsInput[prizeOfSlot(
      DrawKey(inputs.value().SeedKey), issueID, rewardsInput, n,
      static_cast<std::uint64_t>(slotIndex) - 1, progress)];
  std::string text = "Total Slots: " + std::to_string(n) +
                     "\nUser Selected Slot: " + std::to_string(slotIndex) +
                     "\nResult Reward: [" + std::to_string(prize.ID) + "] " +
                     prize.Name + "\n";
  return DrawResult{prize.ID, std::move(text), std::nullopt};
}

}  // namespace lottery_verifier

// The top outcomes of a reward list: the entries least likely to come out
// of a draw, which the screens follow across records.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_TOP_ENTRIES_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_TOP_ENTRIES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {

// The top entries of a list and the chance that one draw gives one of them.
struct TopEntries {
  std::vector<bool> Top;  // per entry, in list order
  double Probability = 0;
  // Ichiban: the slots of the pool that hold a top prize; 0 for a weight
  // list.
  std::uint64_t Slots = 0;
};

// The top entries of an unlimited draw's weight list (its text): those of
// the smallest positive weight, all of them on a tie, whatever the modulo
// of the 2^64 draw values by the total adds to each; an entry's weight is
// the width of the range of values it wins (its weight as written, unless a
// wrapping running sum clips it). Probability is the exact sum of their
// counts of draw values over 2^64. Fails as the draw does when the total
// weight is not positive.
Result<TopEntries> weightListTop(std::string_view weightsText);

// The top prizes of an ichiban pool: the entries with the smallest positive
// count, all of them on a tie. Slots is their counts' sum and Probability
// Slots / poolSize. Requires: poolSize is the pool's size (poolSize
// succeeded), > 0.
TopEntries poolTop(const std::vector<RewardItem>& items,
                   std::uint64_t poolSize);

// The ten parts of an ichiban pool's slots in which the slot position
// screen counts the top prizes: slot s (from 0) of n lies in part
// floor(10 s / n), so that part b holds the slots from ceil(b n / 10) up to
// ceil((b + 1) n / 10).
inline constexpr std::size_t kPositionBins = 10;
using PositionBins = std::array<std::uint64_t, kPositionBins>;

// Returns the part of slot `slot` of `slots`. Requires: slot < slots.
std::size_t positionBin(std::uint64_t slot, std::uint64_t slots);

// Returns the number of slots of `slots` in each part.
PositionBins positionBinSizes(std::uint64_t slots);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_TOP_ENTRIES_H_

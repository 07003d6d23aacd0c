/*
 * Picks out the rarest entries of a reward list and divides a pool's slots into ten parts by
 * position. Both top searches take one pass to find the smallest positive weight or count and
 * another to mark every entry that ties on it. The two position functions round so that they agree
 * on where each part starts.
 */
#include "tools/lottery_verifier/audit/ledger/top_entries.h"

#include <cassert>
#include <limits>

#include "tools/lottery_verifier/verify/odds.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

Result<TopEntries> weightListTop(std::string_view weightsText) {
  const RewardListText entries(weightsText);
  Result<std::int64_t> total = unlimitedTotalWeight(entries);
  if (!total) return total.error();
  // Two walks over the text: the smallest positive weight, then its
  // entries. An entry's weight is the width of the range of values it wins
  // (its own weight, once a wrapping running sum is clipped).
  auto width = [](const EntryOdds& odds) {
    return static_cast<std::uint64_t>(odds.High - odds.Low);
  };
  std::uint64_t least = 0;
  std::size_t size = 0;
  walkUnlimitedOdds(entries, total.value(), kDrawValueBits,
                    [&](std::size_t, const auto&, const EntryOdds& odds) {
                      ++size;
                      const std::uint64_t w = width(odds);
                      // Here 0 means none found yet, so an entry of zero width, which no draw
                      // value wins, must not become the least.
                      if (w != 0 && (least == 0 || w < least)) least = w;
                    });
  TopEntries top;
  top.Top.assign(size, false);
  // An entry that wins every draw value counts 2^64, one more than 64 bits hold.
  Uint128 sum = 0;
  walkUnlimitedOdds(entries, total.value(), kDrawValueBits,
                    [&](std::size_t i, const auto&, const EntryOdds& odds) {
                      if (least != 0 && width(odds) == least) {
                        top.Top[i] = true;
                        sum += odds.Count;
                      }
                    });
  top.Probability = probabilityValue(sum, kDrawValueBits);
  return top;
}

TopEntries poolTop(const std::vector<RewardItem>& items,
                   std::uint64_t poolSize) {
  assert(poolSize > 0);
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  for (const RewardItem& item : items) {
    if (item.Count > 0 && item.Count < least) least = item.Count;
  }
  TopEntries top;
  top.Top.assign(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Counts 1, 3, 0, 1 give least 1, two top entries and 2 slots of 5, a probability of 0.4.
    if (items[i].Count == least) {
      top.Top[i] = true;
      top.Slots += static_cast<std::uint64_t>(least);
    }
  }
  top.Probability =
      static_cast<double>(top.Slots) / static_cast<double>(poolSize);
  return top;
}

std::size_t positionBin(std::uint64_t slot, std::uint64_t slots) {
  assert(slot < slots);
  // The product can pass 64 bits. As slot < slots, the quotient is at most 9: slot 7 of 25 gives
  // 70 / 25 = 2.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(slot) * 10;
  return static_cast<std::size_t>(scaled / slots);
}

PositionBins positionBinSizes(std::uint64_t slots) {
  // ceil(b n / 10) for b = 0..10, then the differences.
  auto start = [slots](std::uint64_t b) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(slots) * b;
    // Adding 9 rounds up: with 25 slots the parts start at 0, 3, 5, 8 and so on, so slot 7 is the
    // last of part 2.
    return static_cast<std::uint64_t>((scaled + 9) / 10);
  };
  PositionBins sizes{};
  for (std::size_t b = 0; b < kPositionBins; ++b) {
    // The starts run from 0 to slots, so the sizes add up to slots; below ten slots some are 0.
    sizes[b] = start(b + 1) - start(b);
  }
  return sizes;
}

}  // namespace lottery_verifier

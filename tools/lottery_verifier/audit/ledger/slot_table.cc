/*
 * Expands a reward list into one entry index per pool slot, shuffles the indices in place and
 * keeps them in the one of three vectors whose element type is just wide enough. At reads the
 * first vector that is not empty, so Drop comes before a Build for a list of another width.
 */
#include "tools/lottery_verifier/audit/ledger/slot_table.h"

#include <span>

#include "tools/lottery_verifier/verify/ichiban.h"

namespace lottery_verifier {
namespace {

template <typename Index>
void buildSlots(DrawEngine engine, unsigned threads, const DrawKey& key,
                std::int64_t issueID, const std::vector<RewardItem>& rewards,
                std::vector<Index>* slots) {
  *slots = expandSlots<Index>(rewards);
  shuffleSlots<Index>(engine, threads, key, issueID, std::span<Index>(*slots));
}

}  // namespace

std::uint64_t SlotTable::Bytes(std::size_t entries, std::uint64_t slots) {
  // The largest index is entries - 1: 256 entries still fit one byte, 257 need two. Build switches
  // at the same limits.
  if (entries <= 0x100) return slots;
  if (entries <= 0x10000) return 2 * slots;
  return 4 * slots;
}

void SlotTable::Build(DrawEngine engine, unsigned threads, const DrawKey& key,
                      std::int64_t issueID,
                      const std::vector<RewardItem>& rewards) {
  if (rewards.size() <= 0x100) {
    buildSlots(engine, threads, key, issueID, rewards, &narrow_);
  } else if (rewards.size() <= 0x10000) {
    buildSlots(engine, threads, key, issueID, rewards, &middle_);
  } else {
    buildSlots(engine, threads, key, issueID, rewards, &wide_);
  }
  built_ = true;
}

void SlotTable::Drop() {
  // Swapping with a temporary frees the capacity, which clear() would keep.
  std::vector<std::uint8_t>().swap(narrow_);
  std::vector<std::uint16_t>().swap(middle_);
  std::vector<std::uint32_t>().swap(wide_);
  built_ = false;
}

}  // namespace lottery_verifier

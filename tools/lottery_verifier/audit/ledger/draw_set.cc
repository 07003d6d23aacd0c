/*
 * Moves a full set's draws into a table twice as large.
 */
#include "tools/lottery_verifier/audit/ledger/draw_set.h"

namespace lottery_verifier {

// size_ must double before the loop, since find() takes its mask from it.
void DrawSet::grow() {
  ZeroedArray<Entry> old = allocateZeroed<Entry>(size_ * 2);
  old.swap(entries_);
  const std::size_t oldSize = size_;
  size_ *= 2;
  for (std::size_t k = 0; k < oldSize; ++k) {
    if (!old[k].Empty()) find(old[k].Bits) = old[k];
  }
}

}  // namespace lottery_verifier

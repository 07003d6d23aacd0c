/*
 * Moves the recorded claims to the next form once Claim, in the header, finds the present one
 * outgrown. The table doubles, then becomes an array, and a narrow array may become a wide one.
 * Each move fills the new storage before the old is released, so first claims carry over.
 */
#include "tools/lottery_verifier/audit/ledger/claim_index.h"

#include <utility>

namespace lottery_verifier {

ClaimIndex::Form ClaimIndex::CurrentForm() const {
  if (narrow_ != nullptr) return Form::kNarrow;
  if (wide_ != nullptr) return Form::kWide;
  return Form::kSparse;
}

void ClaimIndex::toArray(std::uint64_t last) {
  if (last - base_ <= kNarrowMax) {
    narrow_ = allocateZeroed<std::uint32_t>(poolSize_);
  } else {
    wide_ = allocateZeroed<std::uint64_t>(poolSize_);
  }
  for (std::size_t k = 0; k <= mask_; ++k) {
    const Entry& entry = entries_[k];
    if (entry.Slot == 0) continue;
    if (narrow_ != nullptr) {
      // At least 1, as base_ is one before the first record, so 0 still means unclaimed.
      narrow_[entry.Slot - 1] =
          static_cast<std::uint32_t>(entry.FirstRecord - base_);
    } else {
      wide_[entry.Slot - 1] = entry.FirstRecord;
    }
  }
  entries_.reset();
  mask_ = 0;
}

void ClaimIndex::widen() {
  wide_ = allocateZeroed<std::uint64_t>(poolSize_);
  for (std::uint64_t k = 0; k < poolSize_; ++k) {
    if (narrow_[k] != 0) wide_[k] = base_ + narrow_[k];
  }
  narrow_.reset();
}

void ClaimIndex::grow() {
  const std::size_t size = entries_ == nullptr ? 64 : 2 * (mask_ + 1);
  ZeroedArray<Entry> grown = allocateZeroed<Entry>(size);
  if (entries_ != nullptr) {
    for (std::size_t k = 0; k <= mask_; ++k) {
      const Entry& entry = entries_[k];
      // An entry's place depends on the mask, so each is looked up anew.
      if (entry.Slot != 0) find(grown.get(), size - 1, entry.Slot - 1) = entry;
    }
  }
  entries_ = std::move(grown);
  mask_ = size - 1;
}

}  // namespace lottery_verifier

// The first claim of each claimed slot of an ichiban pool.
//
// Invariants: a slot's first claim, once recorded, is what every later
// claim of the slot returns. The claims live in one of three forms, which
// change in one direction only:
//   sparse  an open-addressing table while few slots are claimed: a power of
//           two of 16-byte entries (64 at first), at most half of them used;
//   narrow  from a 32nd of the pool claimed, an array over every slot holding
//           each first claim in 32 bits, as its distance from the issue's
//           first record;
//   wide    the same array in 64 bits (packed places), from the first claim
//           whose distance does not fit 32 bits (or at once, when the claim
//           that fills a 32nd of the pool is such a one).
// Fresh memory is dear (each page is cleared, on some machines by the
// hypervisor too): the narrow array costs 4 bytes a slot where the wide one
// costs 8.
//
// Thread safety: not safe to share; one thread at a time uses an index.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_CLAIM_INDEX_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_CLAIM_INDEX_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/base/int_hash.h"
#include "tools/lottery_verifier/verify/huge_pages.h"

namespace lottery_verifier {

class ClaimIndex {
 public:
  enum class Form { kSparse, kNarrow, kWide };

  // An index of a pool of `poolSize` slots whose issue's first record is
  // `first`: no claim comes before it.
  ClaimIndex(std::uint64_t poolSize, RecordPlace first)
      : poolSize_(poolSize), base_(packPlace(first) - 1) {}

  // Records `place` as the claim of `slot` and returns nothing, or returns
  // the first claim when the slot was claimed before.
  // Requires: slot < the pool's size; `place` is not before the issue's
  // first record (see packPlace for its range).
  std::optional<RecordPlace> Claim(std::uint64_t slot, RecordPlace place) {
    assert(slot < poolSize_);
    const std::uint64_t packed = packPlace(place);
    assert(packed > base_);
    if (narrow_ != nullptr) {
      std::uint32_t& first = narrow_[slot];
      if (first != 0) return unpackPlace(base_ + first);
      if (packed - base_ <= kNarrowMax) {
        first = static_cast<std::uint32_t>(packed - base_);
        ++distinct_;
        return std::nullopt;
      }
      widen();
    }
    std::uint64_t& first = wide_ != nullptr ? wide_[slot] : sparse(slot);
    if (first != 0) return unpackPlace(first);
    first = packed;
    ++distinct_;
    // Past a 32nd of the slots claimed, the array costs at most 128 bytes
    // a claim (256 when wide), where the table takes 32 to 64.
    if (wide_ == nullptr && distinct_ > poolSize_ / 32) toArray(packed);
    return std::nullopt;
  }

  // The number of distinct slots claimed.
  std::uint64_t Distinct() const { return distinct_; }

  // The form the claims are kept in, and the entries of the sparse table
  // (0 before the first claim and once in an array).
  Form CurrentForm() const;
  std::size_t SparseEntries() const { return entries_ ? mask_ + 1 : 0; }

 private:
  struct Entry {
    std::uint64_t Slot;         // the slot + 1; 0: empty
    std::uint64_t FirstRecord;  // 0 until the claim is recorded
  };

  // The entry of `slot` in the table, made (with First 0) if there is none.
  std::uint64_t& sparse(std::uint64_t slot) {
    if ((distinct_ + 1) * 2 > mask_ + 1) grow();
    Entry& entry = find(entries_.get(), mask_, slot);
    entry.Slot = slot + 1;
    return entry.FirstRecord;
  }

  // Where `slot` is, or the empty entry where it goes. Runs of 64 slots
  // keep their order, so that claims of neighbouring slots share cache
  // lines; the runs are spread by a multiplicative hash. A slot whose entry
  // is taken looks in the next run's place, one further on: an odd step
  // meets every entry of the table, and one is empty.
  static Entry& find(Entry* entries, std::size_t mask, std::uint64_t slot) {
    const std::uint64_t run = fibonacciHash(slot >> 6);
    for (std::size_t at = ((run >> 32) << 6 | (slot & 63)) & mask;;
         at = (at + 65) & mask) {
      Entry& entry = entries[at];
      if (entry.Slot == 0 || entry.Slot == slot + 1) return entry;
    }
  }

  // Moves the table's claims to an array, narrow when `last`, the latest
  // claim, fits.
  void toArray(std::uint64_t last);
  // Moves the narrow array's claims to a wide one.
  void widen();
  // Doubles the table (or makes its first 64 entries).
  void grow();

  static constexpr std::uint64_t kNarrowMax = 0xffffffff;

  std::uint64_t poolSize_;
  std::uint64_t base_;  // packed, one before the first record
  std::uint64_t distinct_ = 0;
  ZeroedArray<Entry> entries_;  // a power of two of them, at most half used
  std::size_t mask_ = 0;
  // At most one is set; 0: not claimed. narrow_ holds places less base_.
  ZeroedArray<std::uint32_t> narrow_;
  ZeroedArray<std::uint64_t> wide_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_CLAIM_INDEX_H_

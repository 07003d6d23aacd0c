// The unlimited draws seen in an audit, each with its first record.
//
// Invariants: a draw is named by the first 96 bits of its digest; once a
// draw is recorded, every later Insert of it returns its first record. The
// draws live in an open-addressing table of 20-byte entries (all zero when
// empty), a power of two of them (4,096 at first), at most seven eighths
// used; a draw looks first at the entry its digest's low bits name, then at
// the ones after it, wrapping at the end.
//
// Thread safety: not safe to share; one thread at a time uses a set.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_DRAW_SET_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_DRAW_SET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/verify/huge_pages.h"

namespace lottery_verifier {

class DrawSet {
 public:
  // The first kNameBytes bytes of a digest name a draw here: two different
  // draws share those 96 bits with a chance below 10^-11 even among 10^9
  // draws.
  static constexpr std::size_t kNameBytes = 12;

  DrawSet() : entries_(allocateZeroed<Entry>(kFirstEntries)) {}

  // Starts loading the entry where `digest` is looked for first.
  void Prefetch(const Digest& digest) const {
    __builtin_prefetch(&entries_[slotOf(keyOf(digest))]);
  }

  // Records `place` for `digest` and returns nothing, or returns the first
  // record of a digest seen before.
  // Requires: `place` is in packPlace's range.
  std::optional<RecordPlace> Insert(const Digest& digest, RecordPlace place) {
    if ((used_ + 1) * 8 > size_ * 7) grow();
    const Key key = keyOf(digest);
    Entry& entry = find(key);
    if (!entry.Empty()) return unpackPlace(entry.FirstRecord());
    entry.Bits = key;
    entry.SetFirstRecord(packPlace(place));
    ++used_;
    return std::nullopt;
  }

  // The number of entries of the table, used or not.
  std::size_t Entries() const { return size_; }

 private:
  static constexpr std::size_t kFirstEntries = 1 << 12;

  using Key = std::array<std::uint8_t, kNameBytes>;
  // 20 bytes, all zero for an empty entry; the packed first record is kept
  // in two halves, so that no padding is needed.
  struct Entry {
    Key Bits;
    std::uint32_t FirstLow;
    std::uint32_t FirstHigh;

    bool Empty() const { return FirstLow == 0 && FirstHigh == 0; }
    std::uint64_t FirstRecord() const {
      return std::uint64_t{FirstHigh} << 32 | FirstLow;
    }
    void SetFirstRecord(std::uint64_t first) {
      FirstLow = static_cast<std::uint32_t>(first);
      FirstHigh = static_cast<std::uint32_t>(first >> 32);
    }
  };
  static_assert(sizeof(Entry) == 20);

  static Key keyOf(const Digest& digest) {
    Key key;
    std::memcpy(key.data(), digest.data(), key.size());
    return key;
  }

  std::size_t slotOf(const Key& key) const {
    std::uint64_t hash;
    std::memcpy(&hash, key.data(), sizeof hash);
    return hash & (size_ - 1);
  }

  Entry& find(const Key& key) {
    const std::size_t mask = size_ - 1;
    for (std::size_t at = slotOf(key);; at = (at + 1) & mask) {
      Entry& entry = entries_[at];
      if (entry.Empty() || entry.Bits == key) return entry;
    }
  }

  // Doubles the table.
  void grow();

  ZeroedArray<Entry> entries_;
  std::size_t size_ = kFirstEntries;
  std::size_t used_ = 0;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_DRAW_SET_H_

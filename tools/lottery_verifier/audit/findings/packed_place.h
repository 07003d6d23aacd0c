// A record's place in the ledgers packed into 64 bits, as the comparisons
// of records keep it: the ledger's index in the top 20 bits, the line
// number in the 44 below.

#ifndef LOTTERY_VERIFIER_AUDIT_FINDINGS_PACKED_PLACE_H_
#define LOTTERY_VERIFIER_AUDIT_FINDINGS_PACKED_PLACE_H_

#include <cassert>
#include <cstdint>

#include "tools/lottery_verifier/audit/findings/findings.h"

namespace lottery_verifier {

// The most ledgers one audit reads, and the highest line number it tells
// apart.
inline constexpr std::uint32_t kMaxLedgers = 1 << 20;
inline constexpr std::uint64_t kMaxLines = (std::uint64_t{1} << 44) - 1;

// Returns `place` in 64 bits, never 0: a later place (by ledger, then by
// line) gives a greater value.
// Requires: place.File < kMaxLedgers and 1 <= place.Line <= kMaxLines.
inline std::uint64_t packPlace(RecordPlace place) {
  assert(place.File < kMaxLedgers && place.Line >= 1 &&
         place.Line <= kMaxLines);
  return std::uint64_t{place.File} << 44 | place.Line;
}

// Returns the place that packPlace gave `packed` for.
inline RecordPlace unpackPlace(std::uint64_t packed) {
  return RecordPlace{static_cast<std::uint32_t>(packed >> 44),
                     packed & kMaxLines};
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_FINDINGS_PACKED_PLACE_H_

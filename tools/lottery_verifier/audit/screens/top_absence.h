// The top-absence screen's own counts of a weight list: its runs of draws
// without a top outcome (WeightScreens::Absence), how a book counts, merges
// and encodes them, and the longest. Its test and row are in
// top_absence.cc.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_TOP_ABSENCE_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_TOP_ABSENCE_H_

#include <cstddef>
#include <cstdint>

#include "tools/lottery_verifier/audit/screens/screen_codec.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/base/byte_codec.h"

namespace lottery_verifier {

// Counts the draw at `place` (packPlace), a top outcome when `top`, in the
// runs of `list`. Requires: `place` is later than every draw of `list`
// counted before.
void countAbsence(WeightScreens& list, std::uint64_t place, bool top);

// Joins the runs of `later`, the same list's draws after those of `list`,
// to `list`'s; both lists' Draws are still their own. `later`'s runs are
// left of no use.
void mergeAbsence(WeightScreens& list, WeightScreens& later);

// A run of draws without a top outcome: its length and its first and last
// records (packPlace; 0 when the length is 0).
struct AbsenceRun {
  std::uint64_t Length = 0;
  std::uint64_t First = 0;
  std::uint64_t Last = 0;

  bool operator==(const AbsenceRun&) const = default;
};

// Returns the longest run of `list`'s draws without a top outcome, the
// first of those that long; length 0 when every draw was a top outcome
// (or none was made).
AbsenceRun longestAbsence(const WeightScreens& list);

// A list's runs as encodeAbsence writes them.
inline constexpr std::size_t kAbsenceBytes = 9 * kU64Bytes;

// Appends the runs of `list` to `out`, as decodeAbsence reads them.
void encodeAbsence(const WeightScreens& list, ByteWriter& out);
// Reads what encodeAbsence wrote into `list`, whose Draws and Tops are
// read and whose runs are none yet; fails `in` when the runs cannot be
// those of such draws (longer than the draws without a top outcome, places
// missing, out of order or where no run is).
void decodeAbsence(ByteReader& in, WeightScreens& list);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_TOP_ABSENCE_H_

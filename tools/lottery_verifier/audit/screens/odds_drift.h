// The odds-drift screen's own counts of a weight list: its draws per window
// by time and by lines of a ledger (WeightScreens::ByTime, ByLines and
// LinesShadow), how a book counts, merges and encodes them. Its test and
// row are in odds_drift.cc.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_ODDS_DRIFT_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_ODDS_DRIFT_H_

#include <cstddef>
#include <cstdint>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/screens/drift_windows.h"
#include "tools/lottery_verifier/audit/screens/screen_codec.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/base/byte_codec.h"

namespace lottery_verifier {

// Counts the draw `line` of ledger `file`, at `place` (packPlace), in the
// windows of `list`, its list, cut by `rule`.
void countWindows(WeightScreens& list, std::uint32_t file, std::uint64_t place,
                  const CheckedLine& line, const WindowRule& rule);

// Adds the windows of `later`, the same list's draws after those of
// `list`, to `list`'s; `later`'s are left of no use.
void mergeWindows(WeightScreens& list, WeightScreens& later);

// A window as encodeWindows writes it: every cell (0 past its list's), the
// first record, and that record's time with whether it has one.
inline constexpr std::size_t kWindowBytes =
    kDriftCells * kU64Bytes + kU64Bytes + kBoolBytes + kI64Bytes;
// A window by time, after its key; a window by lines, after its ledger
// and its window of lines.
inline constexpr std::size_t kTimeWindowBytes = kI64Bytes + kWindowBytes;
inline constexpr std::size_t kLinesWindowBytes = 2 * kU64Bytes + kWindowBytes;

// Appends the windows of `list` to `out`, as decodeWindows reads them: the
// windows by time, then those by lines (a line window that stands in the
// time window written as its own).
void encodeWindows(const WeightScreens& list, ByteWriter& out);

// Reads what encodeWindows wrote into `list`, whose Size is set and whose
// windows are none yet; fails `in` when it holds no such windows (a window
// twice, a cell past the list's that is not 0, a ledger or window of lines
// out of range).
void decodeWindows(ByteReader& in, WeightScreens& list);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_ODDS_DRIFT_H_

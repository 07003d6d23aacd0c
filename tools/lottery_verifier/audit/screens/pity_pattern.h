// The pity-pattern screen's own counts: each player's runs of draws from a
// weight list between top outcomes (WeightPlayer's Lead, Tail and Topped) and
// each list's finished runs by length (WeightScreens::Gaps); how a book
// counts, merges and encodes them. Its tests and row are in pity_pattern.cc.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_PITY_PATTERN_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_PITY_PATTERN_H_

#include <cstddef>
#include <functional>

#include "tools/lottery_verifier/audit/ledger/user_table.h"
#include "tools/lottery_verifier/audit/screens/screen_codec.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/stats/hazard.h"
#include "tools/lottery_verifier/base/byte_codec.h"

namespace lottery_verifier {

// Counts one draw of a player from the weight list `list`, a top outcome
// when `top`, in their runs between top outcomes; a run that a top outcome
// ends goes to the list's gaps.
void countGapRun(WeightPlayer& user, bool top, WeightScreens& list);

// Joins the runs of `later`, the same player's draws from the same list
// after those of `user`.
void mergeGapRuns(WeightPlayer& user, const WeightPlayer& later,
                  WeightScreens& list);

// Adds the finished runs of `later`, the same list's, to `list`'s.
void mergeGaps(WeightScreens& list, const WeightScreens& later);

// A list's finished runs as encodeGaps writes them: the count of their
// distinct lengths (kGapsBytes, the least), then kGapLengthBytes for each,
// the length and its runs.
inline constexpr std::size_t kGapsBytes = kU64Bytes;
inline constexpr std::size_t kGapLengthBytes = 2 * kU64Bytes;

// Appends the finished runs of `list` to `out` (a count of 0 when none
// yet), lengths in increasing order, as decodeGaps reads them.
void encodeGaps(const WeightScreens& list, ByteWriter& out);
// Reads what encodeGaps wrote into `list`, whose gaps are none yet; fails
// `in` on "gaps length" or "gaps runs" when the lengths are not increasing
// from 1 or a count is 0.
void decodeGaps(ByteReader& in, WeightScreens& list);

// Calls visit(k, runs) for each weight list k of `book` in turn with the
// runs of its draws per player by length, finished and cut off by the
// player's last draw: what the hazard tests read. `runs` holds until visit
// returns.
void forEachFinalGaps(
    const ScreenCounts& screenCounts,
    const std::function<void(std::size_t, const RunLengths&)>& visit);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_PITY_PATTERN_H_

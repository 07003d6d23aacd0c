// The pity-pattern screen's own counts: each player's runs of draws from a
// weight list between top outcomes (WeightPlayer's Lead, Tail and Topped) and
// each list's finished runs (WeightScreens::Gaps); how a book counts, merges
// and encodes them. Its test and row are in pity_pattern.cc.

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

// A list's finished runs as encodeGaps writes them: the draws at risk and
// the top outcomes of each bin, then the runs.
inline constexpr std::size_t kGapsBytes =
    2 * kGapBinCount * kU64Bytes + kU64Bytes;

// Appends the finished runs of `list` to `out` (all 0 when none yet), as
// decodeGaps reads them.
void encodeGaps(const WeightScreens& list, ByteWriter& out);
// Reads what encodeGaps wrote into `list`, whose gaps are none yet.
void decodeGaps(ByteReader& in, WeightScreens& list);

// Calls visit(k, gaps) for each weight list k of `book` in turn with the
// runs of its draws per player, finished and cut off by the player's last
// draw: the gaps the hazard test reads. `gaps` holds until visit returns.
void forEachFinalGaps(
    const ScreenCounts& screenCounts,
    const std::function<void(std::size_t, const GapBins&)>& visit);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_PITY_PATTERN_H_

// The slot-position screen's own counts: where the table of an ichiban
// issue holds its top prizes (IssueScreens::Positions), and how a book
// merges and encodes them. Its test and row are in slot_position.cc.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_SLOT_POSITION_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_SLOT_POSITION_H_

#include <cstddef>
#include <optional>

#include "tools/lottery_verifier/audit/ledger/top_entries.h"
#include "tools/lottery_verifier/audit/screens/screen_codec.h"
#include "tools/lottery_verifier/base/byte_codec.h"

namespace lottery_verifier {

// Gives `positions` those of `later`, of the same issue, when it has none:
// an issue's first table counts.
void mergePositions(std::optional<PositionBins>& positions,
                    const std::optional<PositionBins>& later);

// An issue's positions as encodePositions writes them: whether it has
// them, then every bin (0 when it has none).
inline constexpr std::size_t kPositionsBytes =
    kBoolBytes + kPositionBins * kU64Bytes;

// Appends `positions` to `out`, as decodePositions reads them.
void encodePositions(const std::optional<PositionBins>& positions,
                     ByteWriter& out);
// Reads what encodePositions wrote; of no use once `in` has failed.
std::optional<PositionBins> decodePositions(ByteReader& in);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_SLOT_POSITION_H_

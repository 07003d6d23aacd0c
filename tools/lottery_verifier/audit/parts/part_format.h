// The format of what the steps of an audit in parts hand each other (see
// part_audit.h): part sums, logs, preludes and coverage. Each piece is bytes
// of base/byte_codec.h, and begins with its header:
//
//   tag      4 bytes   what the piece is: "LVps", "LVlg", "LVpr", "LVcv"
//   version  U64       kPartFormatVersion
//
// then its fields, in the order of the structs below. Pieces pass only
// between processes of one run of one build (the cluster's workers and its
// client), and are never stored: a change of the format bumps the version,
// and a piece of another version is refused, with no migration.
//
// Decoders never read past their input, and fail with "the parts of the
// audit do not fit together: PIECE: ..." naming the first bad field, or
// the version found.

#ifndef LOTTERY_VERIFIER_AUDIT_PARTS_PART_FORMAT_H_
#define LOTTERY_VERIFIER_AUDIT_PARTS_PART_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/ledger/top_entries.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/base/byte_codec.h"
#include "tools/lottery_verifier/base/result.h"

namespace lottery_verifier {

inline constexpr std::uint64_t kPartFormatVersion = 2;

// The kinds of piece, each with its tag.
enum class PartPiece { kSums, kLogs, kPrelude, kCoverage };

// ---- Sizes ----------------------------------------------------------------
// Of the header, and the least bytes of each item that a count counts, so
// that a count the rest of a piece cannot hold is refused before anything
// is allocated for it.

inline constexpr std::size_t kWordBytes = 8;  // U64, I64, F64, a length
inline constexpr std::size_t kPieceTagBytes = 4;
inline constexpr std::size_t kPieceHeaderBytes = kPieceTagBytes + kWordBytes;
// Records, commitments, each kind of finding, unlimited draws.
inline constexpr std::size_t kCountWords = 3 + kFindingKinds;
// The leading bytes of part sums that hold their counts (header included):
// all that PartedReport::Write reads of them.
inline constexpr std::size_t kPartSumsCountBytes =
    kPieceHeaderBytes + kCountWords * kWordBytes;
// Fingerprint, text (its length at least), first place, entries.
inline constexpr std::size_t kTallyLeastBytes = sizeof(Digest) + 3 * kWordBytes;
// One counted entry of a tally.
inline constexpr std::size_t kTallyEntryBytes = kWordBytes;
// Issue, then its bins.
inline constexpr std::size_t kPositionBytes = (1 + kPositionBins) * kWordBytes;
// Slot, place of its first claim.
inline constexpr std::size_t kSlotBytes = 2 * kWordBytes;
// Digest, place of its first record.
inline constexpr std::size_t kDrawLogBytes = sizeof(Digest) + kWordBytes;
// Issue, first place, key (its length and a fingerprint at least),
// rewards (its length at least).
inline constexpr std::size_t kIssueHeadLeastBytes =
    4 * kWordBytes + sizeof(Digest);
// The head, pool size, claims, the counts of others and of slots.
inline constexpr std::size_t kIssueLogLeastBytes =
    kIssueHeadLeastBytes + 4 * kWordBytes;
// Key (its length at least), claims.
inline constexpr std::size_t kOtherKeyLeastBytes = 2 * kWordBytes;
// The head, claims, the count of slots.
inline constexpr std::size_t kIssuePreludeLeastBytes =
    kIssueHeadLeastBytes + 2 * kWordBytes;
// Place of the first record, issue, pool size, claimed slots.
inline constexpr std::size_t kCoverageBytes = 4 * kWordBytes;

// ---- Pieces -----------------------------------------------------------------

// What a run of parts sums up: its counts first, so that they can be read
// alone.
struct PartSums {
  AuditReport::Counts Counts;
  std::uint64_t UnlimitedDraws = 0;
  std::vector<UnlimitedTally> Tallies;
  ScreenCounts Screens;
  // The issues whose tables were built, with where they hold the top
  // prizes; each issue once.
  std::vector<std::pair<std::int64_t, PositionBins>> Positions;
};

// One bucket of a part's logs.
struct PartLogs {
  std::vector<IssueLog> Issues;
  std::vector<DrawLog> Draws;
};

// What one bucket tells one part.
struct Prelude {
  std::vector<IssuePrelude> Issues;
  std::vector<DrawLog> Draws;

  bool Empty() const { return Issues.empty() && Draws.empty(); }
};

// The issues of one bucket, each after the place of its first record.
using CoverageList = std::vector<std::pair<std::uint64_t, IssueCoverage>>;

// Appends part sums of these members to `out`.
void encodePartSums(
    const AuditReport::Counts& counts, std::uint64_t draws,
    const std::vector<UnlimitedTally>& tallies, const ScreenCounts& screens,
    const std::vector<std::pair<std::int64_t, PositionBins>>& at,
    std::string* out);
std::string encodePartSums(const PartSums& sums);
Result<PartSums> decodePartSums(std::string_view bytes);
// Decodes the counts of part sums alone: its first kPartSumsCountBytes suffice;
// the rest of `bytes` is not looked at. Leaves the other members empty.
Result<PartSums> decodePartSumsCounts(std::string_view bytes);
// Decodes part sums whose screens merge into `screens` as they are read (of
// records that follow those of `screens`); the sums returned have none.
Result<PartSums> decodePartSumsInto(std::string_view bytes,
                                    ScreenCounts* screens);

std::string encodeLogs(const PartLogs& logs);
Result<PartLogs> decodeLogs(std::string_view bytes);

std::string encodePrelude(const Prelude& prelude);
Result<Prelude> decodePrelude(std::string_view bytes);

std::string encodeCoverage(const CoverageList& issues);
Result<CoverageList> decodeCoverage(std::string_view bytes);

// The first words of every message of a decoder.
inline constexpr std::string_view kPartsDamaged =
    "the parts of the audit do not fit together";

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_PARTS_PART_FORMAT_H_

// The findings of a ledger audit and their JSON Lines form.

#ifndef LOTTERY_VERIFIER_AUDIT_FINDINGS_FINDINGS_H_
#define LOTTERY_VERIFIER_AUDIT_FINDINGS_FINDINGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lottery_verifier {

// The kinds of finding, in the order a record's findings are written. The
// findings of a list (odds-deviation to disclosure-mismatch) follow every
// record's, once the whole ledger is read, and the players' (lucky-user)
// come last.
enum class FindingKind {
  kInvalid,
  kMismatch,
  kCommitment,
  kDuplicateSlot,
  kConflictingIssue,
  kRepeatedDraw,
  kOddsDeviation,
  kWithheldTop,
  kSlotPosition,
  kOddsDrift,
  kPityPattern,
  kDisclosureMismatch,
  kLuckyUser,
  kOk,
};
inline constexpr std::size_t kFindingKinds = 14;

// The members of a finding after "file", "line" and "finding", in order;
// the unused ones empty.
using FindingMembers = std::array<std::string_view, 7>;

// What a kind of finding writes and means: its name in findings, its
// members, and whether it makes the audit's exit status 1. A kind written
// in two forms has the second's members in Alternative.
struct FindingKindInfo {
  FindingKind Kind;
  std::string_view Name;
  FindingMembers Members;
  bool CountsAsFinding;
  FindingMembers Alternative{};  // all empty: one form
};

// Every kind, in the order of FindingKind: the summary counts them in this
// order.
inline constexpr std::array<FindingKindInfo, kFindingKinds> kFindingKindTable{{
    {FindingKind::kInvalid, "invalid", {"message"}, true},
    {FindingKind::kMismatch,
     "mismatch",
     {"issue_id", "expected", "claimed"},
     true},
    {FindingKind::kCommitment,
     "commitment",
     {"issue_id", "seed_hash", "computed"},
     true},
    {FindingKind::kDuplicateSlot,
     "duplicate-slot",
     {"issue_id", "slot_index", "first_file", "first_line"},
     true},
    {FindingKind::kConflictingIssue,
     "conflicting-issue",
     {"issue_id", "first_file", "first_line"},
     true},
    {FindingKind::kRepeatedDraw,
     "repeated-draw",
     {"issue_id", "first_file", "first_line"},
     true},
    {FindingKind::kOddsDeviation,
     "odds-deviation",
     {"weights", "draws", "chi2", "df", "p", "p_adjusted"},
     true,
     // The exact test of a list's rare entries.
     {"weights", "draws", "rare", "expected", "p", "p_adjusted"}},
    {FindingKind::kWithheldTop,
     "withheld-top",
     {"weights", "draws", "top", "expected", "p", "p_adjusted"},
     true},
    {FindingKind::kSlotPosition,
     "slot-position",
     {"weights", "issues", "chi2", "df", "p", "p_adjusted"},
     true},
    {FindingKind::kOddsDrift,
     "odds-drift",
     {"weights", "windows", "chi2", "df", "p", "p_adjusted", "time"},
     true},
    {FindingKind::kPityPattern,
     "pity-pattern",
     {"weights", "gaps", "chi2", "df", "p", "p_adjusted"},
     true},
    {FindingKind::kDisclosureMismatch,
     "disclosure-mismatch",
     {"weights", "id", "disclosed", "exact", "precision"},
     true},
    {FindingKind::kLuckyUser,
     "lucky-user",
     {"user_id", "draws", "top", "expected", "p", "p_adjusted"},
     true},
    {FindingKind::kOk, "ok", {"issue_id", "reward_id"}, false},
}};

// Returns the row of `kind` in kFindingKindTable.
constexpr const FindingKindInfo& findingKindInfo(FindingKind kind) {
  return kFindingKindTable[static_cast<std::size_t>(kind)];
}

// Returns the kind's name in findings ("invalid", "duplicate-slot", ...).
constexpr std::string_view findingName(FindingKind kind) {
  return findingKindInfo(kind).Name;
}

// A place in the ledgers: the index of the ledger on the command line and
// the line number, from 1.
struct RecordPlace {
  std::uint32_t File = 0;
  std::uint64_t Line = 0;

  bool operator==(const RecordPlace&) const = default;
};

// Appends `text` as a JSON string, quotes included, that is safe to show
// anywhere, as EscapePolicy::kJsonString writes it (text/escape.h).
void appendJsonString(std::string_view text, std::string* out);

// Builds one finding line: {"file":...,"line":...,"finding":...} with
// further members appended in call order, then "}\n". The members are
// those of the kind's row in kFindingKindTable (Members or Alternative),
// in its order.
class FindingWriter {
 public:
  // Starts the object in `*out` for the record at `file`, `line`.
  FindingWriter(std::string* out, std::string_view file, std::uint64_t line,
                FindingKind kind);
  FindingWriter& Integer(std::string_view key, std::int64_t value);
  FindingWriter& Unsigned(std::string_view key, std::uint64_t value);
  FindingWriter& Text(std::string_view key, std::string_view value);
  // Appends a member whose value is JSON text already (a number, null).
  FindingWriter& Raw(std::string_view key, std::string_view json);
  // Closes the object and ends the line.
  void Finish();

 private:
  void key(std::string_view name);
  std::string* out_;
  const FindingKindInfo* info_;
  std::size_t members_ = 0;  // written after "finding"
  // Whether the members so far are those of the row's Members, and of its
  // Alternative.
  bool asMembers_ = true;
  bool asAlternative_ = true;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_FINDINGS_FINDINGS_H_

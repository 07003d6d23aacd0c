// The findings of a ledger audit: the table of their kinds, from which
// their writer, counts, summary and the exit status follow, and the writer
// of one finding's JSON line. Includes nothing of the audit but its JSON
// writer.

#ifndef LOTTERY_VERIFIER_AUDIT_FINDINGS_FINDINGS_H_
#define LOTTERY_VERIFIER_AUDIT_FINDINGS_FINDINGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/audit/findings/json_writer.h"

namespace lottery_verifier {

// The kinds of finding, in the order a record's findings are written. The
// findings of a list (odds-deviation to undisclosed-table) follow every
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
  kTopAbsence,
  kPityPattern,
  kStakeDependence,
  kDisclosureMismatch,
  kUndisclosedTable,
  kLuckyUser,
  kOk,
};

// What a member of a finding holds, and so which call of FindingWriter
// writes it.
enum class MemberType {
  kText,           // a string: Text
  kInteger,        // a signed integer: Integer
  kUnsigned,       // an unsigned integer: Unsigned
  kNumber,         // a number or null: Raw
  kIntegerOrNull,  // Integer, or Raw("null")
  kTextOrNumber,   // a string, a number or null: Text or Raw
};

// Returns the type's name as the findings' readers are told it: "text",
// "integer", "unsigned", "number or null", "integer or null", "text,
// number or null".
std::string_view memberTypeName(MemberType type);

// A member of a finding after "file", "line" and "finding".
struct FindingMember {
  std::string_view Name;  // empty: no member
  MemberType Type = MemberType::kText;
};

// The members of a finding, in order; the unused ones at the end, empty.
using FindingMembers = std::array<FindingMember, 7>;

// What a finding is about.
enum class FindingSubject {
  kRecord,  // one record, written with it
  kList,    // a weight list or ichiban pool list, once every record is read
  kPlayer,  // a player, after the lists
};

// Returns "record", "list" or "player".
std::string_view findingSubjectName(FindingSubject subject);

// What a kind of finding writes and means: its name in findings, what it
// is about, its members, whether it makes the audit's exit status 1, and
// the name of the screen whose test makes it (as --screens names it; empty
// for a kind that no screen makes). A kind written in two forms has the
// second's members in Alternative.
struct FindingKindInfo {
  FindingKind Kind;
  std::string_view Name;
  FindingSubject Subject;
  FindingMembers Members;
  bool CountsAsFinding;
  std::string_view Screen;
  FindingMembers Alternative{};  // all empty: one form
};

// The rows of kFindingKindTable.
namespace finding_rows {
using enum MemberType;
using enum FindingSubject;
using namespace json_key;

// Members that several kinds share.
inline constexpr FindingMember kIssueMember{kIssueID, kInteger};
inline constexpr FindingMember kFirstFileMember{kFirstFile, kText};
inline constexpr FindingMember kFirstLineMember{kFirstLine, kUnsigned};
inline constexpr FindingMember kWeightsMember{kWeights, kText};
inline constexpr FindingMember kDrawsMember{kDraws, kUnsigned};
inline constexpr FindingMember kTopMember{kTop, kUnsigned};
inline constexpr FindingMember kExpectedMember{kExpected, kNumber};
inline constexpr FindingMember kChi2Member{kChi2, kNumber};
inline constexpr FindingMember kDFMember{kDF, kInteger};
inline constexpr FindingMember kPMember{kP, kNumber};
inline constexpr FindingMember kPAdjustedMember{kPAdjusted, kNumber};

inline constexpr FindingKindInfo kRows[] = {
    {FindingKind::kInvalid,
     "invalid",
     kRecord,
     {{{kMessage, kText}}},
     true,
     ""},
    {FindingKind::kMismatch,
     "mismatch",
     kRecord,
     {{kIssueMember, {kExpected, kInteger}, {kClaimed, kInteger}}},
     true,
     ""},
    {FindingKind::kCommitment,
     "commitment",
     kRecord,
     {{kIssueMember, {kSeedHash, kText}, {kComputed, kText}}},
     true,
     ""},
    {FindingKind::kDuplicateSlot,
     "duplicate-slot",
     kRecord,
     {{kIssueMember,
       {kSlotIndex, kUnsigned},
       kFirstFileMember,
       kFirstLineMember}},
     true,
     ""},
    {FindingKind::kConflictingIssue,
     "conflicting-issue",
     kRecord,
     {{kIssueMember, kFirstFileMember, kFirstLineMember}},
     true,
     ""},
    {FindingKind::kRepeatedDraw,
     "repeated-draw",
     kRecord,
     {{kIssueMember, kFirstFileMember, kFirstLineMember}},
     true,
     ""},
    {FindingKind::kOddsDeviation,
     "odds-deviation",
     kList,
     {{kWeightsMember, kDrawsMember, kChi2Member, kDFMember, kPMember,
       kPAdjustedMember}},
     true,
     "odds-deviation",
     // The exact test of a list's rare entries.
     {{kWeightsMember,
       kDrawsMember,
       {kRare, kUnsigned},
       kExpectedMember,
       kPMember,
       kPAdjustedMember}}},
    {FindingKind::kWithheldTop,
     "withheld-top",
     kList,
     {{kWeightsMember, kDrawsMember, kTopMember, kExpectedMember, kPMember,
       kPAdjustedMember}},
     true,
     "withheld-top"},
    {FindingKind::kSlotPosition,
     "slot-position",
     kList,
     {{kWeightsMember,
       {kIssues, kUnsigned},
       kChi2Member,
       kDFMember,
       kPMember,
       kPAdjustedMember}},
     true,
     "slot-position"},
    {FindingKind::kOddsDrift,
     "odds-drift",
     kList,
     {{kWeightsMember,
       {kWindows, kUnsigned},
       kChi2Member,
       kDFMember,
       kPMember,
       kPAdjustedMember,
       {kTime, kIntegerOrNull}}},
     true,
     "odds-drift"},
    {FindingKind::kTopAbsence,
     "top-absence",
     kList,
     {{kWeightsMember,
       kDrawsMember,
       {kRun, kUnsigned},
       {kLastFile, kText},
       {kLastLine, kUnsigned},
       kPMember,
       kPAdjustedMember}},
     true,
     "top-absence"},
    {FindingKind::kPityPattern,
     "pity-pattern",
     kList,
     {{kWeightsMember,
       {kGaps, kUnsigned},
       kChi2Member,
       kDFMember,
       kPMember,
       kPAdjustedMember}},
     true,
     "pity-pattern",
     // The exact test of the distance where a guarantee shows most.
     {{kWeightsMember,
       {kDistance, kUnsigned},
       kDrawsMember,
       kTopMember,
       kExpectedMember,
       kPMember,
       kPAdjustedMember}}},
    {FindingKind::kStakeDependence,
     "stake-dependence",
     kList,
     {{kWeightsMember,
       kDrawsMember,
       kTopMember,
       {kTiers, kUnsigned},
       {kZ, kNumber},
       kPMember,
       kPAdjustedMember}},
     true,
     "stake-dependence"},
    {FindingKind::kDisclosureMismatch,
     "disclosure-mismatch",
     kList,
     {{kWeightsMember,
       {kID, kInteger},
       {kDisclosed, kTextOrNumber},
       {kExact, kNumber},
       {kPrecision, kNumber}}},
     true,
     ""},
    {FindingKind::kUndisclosedTable,
     "undisclosed-table",
     kList,
     {{kWeightsMember,
       {kFrom, kIntegerOrNull},
       {kUntil, kIntegerOrNull},
       kDrawsMember,
       {kNearest, kIntegerOrNull}}},
     true,
     ""},
    {FindingKind::kLuckyUser,
     "lucky-user",
     kPlayer,
     {{{kUserID, kInteger},
       kDrawsMember,
       kTopMember,
       kExpectedMember,
       kPMember,
       kPAdjustedMember}},
     true,
     "lucky-user"},
    {FindingKind::kOk,
     "ok",
     kRecord,
     {{kIssueMember, {kRewardID, kInteger}}},
     false,
     ""},
};
}  // namespace finding_rows

// Every kind, in the order of FindingKind: the summary counts them in this
// order. The page's list of kinds (web/src/ledger_data.js) and the Python
// module's (the Audit class's docstring) are held to this table by
// tests/audit/findings/finding_kinds_test.py, which prints what they must
// say. A new kind is a value of FindingKind and a row here, plus the code
// that finds it and writes it with FindingWriter.
inline constexpr std::span<const FindingKindInfo> kFindingKindTable =
    finding_rows::kRows;
inline constexpr std::size_t kFindingKinds = std::size(finding_rows::kRows);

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

// Builds one finding line: {"file":...,"line":...,"finding":...} with
// further members appended in call order, then "}\n". The members are
// those of the kind's row in kFindingKindTable (Members or Alternative),
// in its order, each written by the call of its type; asserts check it
// (kept on in the sanitizer builds), and Conforms tells it.
class FindingWriter {
 public:
  // What a member or an end that does not conform to the row does: fail an
  // assert (the audit's writers), or only make Conforms false (the tests of
  // the check itself).
  enum class OnFault { kAssert, kRecord };

  // Starts the object in `*out` for the record at `file`, `line`.
  FindingWriter(std::string* out, std::string_view file, std::uint64_t line,
                FindingKind kind, OnFault onFault = OnFault::kAssert);
  FindingWriter& Integer(std::string_view key, std::int64_t value);
  FindingWriter& Unsigned(std::string_view key, std::uint64_t value);
  FindingWriter& Text(std::string_view key, std::string_view value);
  // Appends a member whose value is JSON text already (a number, null).
  FindingWriter& Raw(std::string_view key, std::string_view json);
  // Closes the object and ends the line.
  void Finish();

  // Whether the members written so far are the first ones of the row's
  // Members or Alternative, each by the call of its type (Raw with a
  // number or null); after Finish, whether they were all of them.
  bool Conforms() const { return asMembers_ || asAlternative_; }

 private:
  // The calls that write a member.
  enum class Call { kText, kInteger, kUnsigned, kRaw };
  void member(std::string_view name, Call call, std::string_view raw = {});

  JsonWriter json_;
  const FindingKindInfo* info_;
  OnFault onFault_;
  std::size_t members_ = 0;  // written after "finding"
  // Whether the members so far are those of the row's Members, and of its
  // Alternative.
  bool asMembers_ = true;
  bool asAlternative_ = true;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_FINDINGS_FINDINGS_H_

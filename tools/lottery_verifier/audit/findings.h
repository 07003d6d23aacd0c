// The findings of a ledger audit and their JSON Lines form.

#ifndef LOTTERY_VERIFIER_AUDIT_FINDINGS_H_
#define LOTTERY_VERIFIER_AUDIT_FINDINGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lottery_verifier {

// The kinds of finding, in the order a record's findings are written. The
// findings of a weight list (odds-deviation, disclosure-mismatch) follow
// every record's, once the whole ledger is read.
enum class FindingKind {
  kInvalid,
  kMismatch,
  kCommitment,
  kDuplicateSlot,
  kConflictingIssue,
  kRepeatedDraw,
  kOddsDeviation,
  kDisclosureMismatch,
  kOk,
};
inline constexpr std::size_t kFindingKinds = 9;

// Returns the kind's name in findings ("invalid", "duplicate-slot", ...).
std::string_view findingName(FindingKind kind);

// A place in the ledgers: the index of the ledger on the command line and
// the line number, from 1.
struct RecordPlace {
  std::uint32_t File = 0;
  std::uint64_t Line = 0;

  bool operator==(const RecordPlace&) const = default;
};

// Appends `text` as a JSON string, quotes included: '"', '\' and control
// characters escaped, each byte that does not belong to valid UTF-8
// replaced by U+FFFD.
void appendJsonString(std::string_view text, std::string* out);

// Builds one finding line: {"file":...,"line":...,"finding":...} with
// further members appended in call order, then "}\n".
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
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_FINDINGS_H_

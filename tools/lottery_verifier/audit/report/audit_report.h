// What an audit tells: each record's findings on standard output as JSON
// Lines, their counts, the summary on standard error and the exit status.

#ifndef LOTTERY_VERIFIER_AUDIT_REPORT_AUDIT_REPORT_H_
#define LOTTERY_VERIFIER_AUDIT_REPORT_AUDIT_REPORT_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"
#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {

// The audit's program name, as its messages begin.
inline constexpr std::string_view kAuditProgram = "lottery_audit";

// Exit statuses of lottery_audit.
inline constexpr int kAuditClean = 0;     // every record is ok
inline constexpr int kAuditFindings = 1;  // some record has a finding
inline constexpr int kAuditFailed = 2;    // bad option, unreadable ledger

// Writes findings to `out` and counts them. Records are written by one
// thread at a time, in ledger order (the checking threads take turns).
class AuditReport {
 public:
  // `ledgers` names the ledgers by their index in places; `all` asks for an
  // ok finding for each record with none.
  AuditReport(std::span<const std::string> ledgers, bool all, Output* out)
      : ledgers_(ledgers), all_(all), out_(out) {}

  // Writes the findings of `line`, a record of ledger `file`.
  void WriteRecord(std::uint32_t file, const CheckedLine& line);

  // Starts a finding of `kind` about the record at `place` in `*text` and
  // counts it; the caller adds its members, finishes it and writes `*text`
  // with Write.
  FindingWriter Start(std::string* text, RecordPlace place, FindingKind kind);
  void Write(std::string_view text) { *out_ << text; }

  // The name of ledger `file`, as given.
  const std::string& LedgerName(std::uint32_t file) const {
    return ledgers_[file];
  }

  // Returns kAuditFindings when a finding that counts was made, else
  // kAuditClean.
  int Status() const;

  // Writes the summary to `err`: records and findings by kind, issues,
  // draws and commitments, the ichiban pools' coverage, the statistical
  // tests (unless `screens` is null: the audit did not get that far), time
  // and rate.
  void PrintSummary(const ComparerSummary& totals, const ScreenSummary* screens,
                    double seconds, Output& err) const;

  // What the report counted: records, commitments checked and findings by
  // kind (ok included).
  struct Counts {
    std::uint64_t Records = 0;
    std::uint64_t Commitments = 0;
    std::array<std::uint64_t, kFindingKinds> Kinds{};
  };
  Counts Counted() const { return {records_, commitments_, counts_}; }
  // Counts what another report of other records counted, as if written
  // here.
  void AddCounts(const Counts& counts);

 private:
  void printCoverage(const ComparerSummary& totals, Output& err) const;
  static void printScreens(const ScreenSummary& screens, Output& err);

  // Constant after construction.
  std::span<const std::string> ledgers_;
  bool all_;
  Output* out_;
  // Owned by the thread whose turn it is to write.
  std::string findings_;  // of the record being written
  std::uint64_t records_ = 0;
  std::uint64_t commitments_ = 0;
  std::array<std::uint64_t, kFindingKinds> counts_{};
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_REPORT_AUDIT_REPORT_H_

// The start and the end of every audit, whatever face runs it (the command,
// the page, the Python module, the cluster's parts): the outputs checked,
// the disclosure read and the output files made before any ledger is read;
// the lists' findings, the odds and charts files, the disclosed lists no
// ledger has, the failure's message, the summary, and the files moved into
// place at the end, in that order.

#ifndef LOTTERY_VERIFIER_AUDIT_RUN_AUDIT_ENDING_H_
#define LOTTERY_VERIFIER_AUDIT_RUN_AUDIT_ENDING_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/input/disclosure.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/ledger/top_entries.h"
#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/output_file.h"

namespace lottery_verifier {

// The message of an audit stopped through its AuditControl.
inline constexpr std::string_view kAuditStoppedMessage =
    "the audit was stopped";

// The message of a failed write to standard output: "write standard
// output: CAUSE".
Error standardOutputError(int errorNumber);

// Refuses outputs that are inputs: the odds and charts files, and standard
// output when it is a regular file, against the ledgers and the
// disclosure; then outputs that are one file (checkOutputsAreDistinct):
// standard output, the odds and the charts files. Standard output counts
// only when `standardOutput` is true (the findings are written there).
// Fails with "OUTPUT is the same file as input INPUT", "OUTPUT is the same
// file as output EARLIER" or "OUTPUT is the same file as standard output".
// Every face of the audit calls it before it opens an output.
Status checkOutputs(const AuditOptions& options, bool standardOutput = true);

// Reads the disclosed rates of `options`, if any (none without a path).
// Fails with "open PATH: ...", "read PATH: ..." or "disclosed rates PATH:
// ..." when they cannot be read.
Result<std::vector<DisclosedList>> readDisclosure(const AuditOptions& options);

// The files an audit writes beside its findings, each made beside its
// final name and moved onto it by Commit: the odds (--odds) and the charts
// (--charts), null when not asked for.
struct AuditFiles {
  std::unique_ptr<ReplacementFile> Odds;
  std::unique_ptr<ReplacementFile> Charts;

  // Makes the files `options` asks for; fails with the first that cannot
  // be made (none are left then).
  static Result<AuditFiles> Create(const AuditOptions& options);
  // Writes each out, then moves each onto its name; fails with the first
  // that cannot be written (none moved then) or moved.
  Status Commit();
};

// Names on `err` each disclosed list at `positions` in `disclosed`, each
// line ending with `what` ("is in no ledger" for the lists no ledger has,
// "is in no draw of its period" for those with a time that a ledger has but
// no draw with a time in their period).
void printDisclosedLists(const std::vector<DisclosedList>& disclosed,
                         const std::vector<std::size_t>& positions,
                         std::string_view what, Output& err);

// How an audit ended.
struct AuditOutcome {
  int Status = kAuditFailed;  // the exit status
  // With kAuditFailed: the line that says why, as written on standard
  // error without its line break ("lottery_audit: open a.jsonl: ...").
  std::string Failure;
};

// Writes "lottery_audit: MESSAGE" and a line break on `err`; returns the
// failed outcome with that line.
AuditOutcome sayFailure(const Error& error, Output& err);

// What the lists' findings are made of: every ledger's tallies of
// unlimited lists and screens, and where the issues whose tables were
// built hold their top prizes.
struct AuditLists {
  const std::vector<UnlimitedTally>* Tallies = nullptr;
  ScreenCounts* Screens = nullptr;
  std::vector<std::pair<std::int64_t, PositionBins>> Positions;
};

// One audit's start and end, on one thread (the audit's).
class AuditEnding {
 public:
  // Checks the outputs (standard output among them when
  // `findingsToStandardOutput`), reads the disclosure and makes the odds
  // and charts files, as every audit does before it reads a ledger. Fails
  // with the first message; nothing is left made then. Requires: `options`
  // outlives the ending.
  static Result<AuditEnding> Start(const AuditOptions& options,
                                   bool findingsToStandardOutput);

  // How a face steers the end.
  struct Steps {
    // Once set, the audit ends as stopped (see AuditControl). Null: never.
    const std::atomic<bool>* Stop = nullptr;
    // Called before each message on `err` (a progress line is cleared).
    std::function<void()> BeforeMessages;
  };

  // Ends an audit whose ledgers were read with `read` (ok, or what stopped
  // the reading): unless it failed or was stopped, writes the lists'
  // findings of `lists` to `report` and to the odds file, then the charts
  // file, and names the disclosed lists that no ledger has; flushes `out`
  // and fails when it could not be written; then writes the failure's
  // message, if any, and the summary of `totals` (not with --quiet) on `err`.
  // Returns the exit status. Moves no file into place (Commit does).
  AuditOutcome Finish(Status read, AuditLists lists,
                      const ComparerSummary& totals, AuditReport& report,
                      Output& out, Output& err, const Steps& steps);

  // After a Finish that did not fail, moves the odds and charts files into
  // place once `mayCommit` (when given) returns true; returns `finished`,
  // or kAuditFailed when a file could not be written or moved (its message
  // on `err`) or mayCommit refused: then, only when `sayStopped`, with
  // kAuditStoppedMessage on `err` (else the face words it). Moves nothing
  // after a failed Finish.
  AuditOutcome Commit(AuditOutcome finished,
                      const std::function<bool()>& mayCommit, bool sayStopped,
                      Output& err);

  const std::vector<DisclosedList>& Disclosed() const { return disclosed_; }

 private:
  explicit AuditEnding(const AuditOptions& options) : options_(&options) {}
  Status writeLists(AuditLists& lists, AuditReport& report, Output& err,
                    const Steps& steps, ListOutcome* outcome);

  const AuditOptions* options_;
  std::vector<DisclosedList> disclosed_;
  AuditFiles files_;
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_RUN_AUDIT_ENDING_H_

// The lottery_audit command: checks the options and files, audits the
// ledgers and ends with the exit status.

#ifndef LOTTERY_VERIFIER_AUDIT_CLI_AUDIT_COMMAND_H_
#define LOTTERY_VERIFIER_AUDIT_CLI_AUDIT_COMMAND_H_

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/cli/audit_options.h"
#include "tools/lottery_verifier/audit/input/disclosure.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/output_file.h"

namespace lottery_verifier {

// Runs lottery_audit on `args` (the arguments after the program name):
// options, then one or more ledgers. Findings go to `out` as JSON Lines;
// option faults, listings, read and write errors, the progress line (on a
// terminal) and the summary (unless --quiet) go to `err`. Returns the exit
// status (kAuditClean, kAuditFindings or kAuditFailed).
int runAudit(std::span<const std::string> args, Output& out, Output& err);

// The message of an audit stopped through its AuditControl.
inline constexpr std::string_view kAuditStoppedMessage =
    "the audit was stopped";

// How a program that runs the audit on a thread of its own steers it from
// another thread; the command needs neither.
struct AuditControl {
  // Once it is set (by any thread), the audit ends after the batch of
  // records under way (a read that waits for a pipe's bytes ends first),
  // or before the lists' findings: it fails with kAuditStoppedMessage and
  // moves no output file into place. Null: never stopped.
  const std::atomic<bool>* Stop = nullptr;
  // Called on the audit's thread once the audit is done and its output
  // files written, before any is moved into place; they are moved only
  // when it returns true, else the audit fails with kAuditStoppedMessage.
  // May block. Empty: the files are moved.
  std::function<bool()> MayCommit;
  // Whether `out` writes to this process's standard output. False where the
  // findings go elsewhere (the Python module's own pipe): standard output
  // is then none of the audit's outputs, and may be any file.
  bool FindingsToStandardOutput = true;
};

// As above, steered by `control`.
int runAudit(std::span<const std::string> args, Output& out, Output& err,
             const AuditControl& control);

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

// Names on `err` each disclosed list (by its position in `disclosed`) that
// no ledger has.
void printUnmatched(const std::vector<DisclosedList>& disclosed,
                    const std::vector<std::size_t>& unmatched, Output& err);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_CLI_AUDIT_COMMAND_H_

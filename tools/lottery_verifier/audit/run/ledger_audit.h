// The audit of whole ledgers in this process, once its options are read:
// what lottery_audit, the page and the Python module run. Each ledger is
// read in turn, its records checked and compared in batches
// (batch_checker.h), and the audit ends as every audit does
// (audit_ending.h).

#ifndef LOTTERY_VERIFIER_AUDIT_RUN_LEDGER_AUDIT_H_
#define LOTTERY_VERIFIER_AUDIT_RUN_LEDGER_AUDIT_H_

#include <atomic>
#include <functional>

#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/audit/run/audit_ending.h"
#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {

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

// Audits the ledgers of `options` (as parseAuditOptions made them):
// findings to `out` as JSON Lines; refused outputs, read and write errors,
// the progress line (on a terminal) and the summary (unless Quiet) to
// `err`. Returns the exit status, with the line that says why when it is
// kAuditFailed.
AuditOutcome auditLedgers(const AuditOptions& options, Output& out, Output& err,
                          const AuditControl& control);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_RUN_LEDGER_AUDIT_H_

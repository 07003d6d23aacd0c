// The lottery_audit command: reads its options, audits the ledgers
// (audit/run/ledger_audit.h) and ends with the exit status.

#ifndef LOTTERY_VERIFIER_AUDIT_CLI_AUDIT_COMMAND_H_
#define LOTTERY_VERIFIER_AUDIT_CLI_AUDIT_COMMAND_H_

#include <span>
#include <string>

#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/audit/run/audit_ending.h"
#include "tools/lottery_verifier/audit/run/ledger_audit.h"
#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {

// Runs lottery_audit on `args` (the arguments after the program name):
// options, then one or more ledgers. Findings go to `out` as JSON Lines;
// option faults, listings, read and write errors, the progress line (on a
// terminal) and the summary (unless --quiet) go to `err`. Returns the exit
// status (kAuditClean, kAuditFindings or kAuditFailed).
int runAudit(std::span<const std::string> args, Output& out, Output& err);

// As above, steered by `control`.
int runAudit(std::span<const std::string> args, Output& out, Output& err,
             const AuditControl& control);

// As above, with the line that says why a failed audit failed (for an
// option fault, the first line written).
AuditOutcome runAuditOutcome(std::span<const std::string> args, Output& out,
                             Output& err, const AuditControl& control);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_CLI_AUDIT_COMMAND_H_

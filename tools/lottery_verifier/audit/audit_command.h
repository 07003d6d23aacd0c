// The lottery_audit command: checks the options and files, audits the
// ledgers and ends with the exit status.

#ifndef LOTTERY_VERIFIER_AUDIT_AUDIT_COMMAND_H_
#define LOTTERY_VERIFIER_AUDIT_AUDIT_COMMAND_H_

#include <span>
#include <string>

#include "tools/lottery_verifier/audit/audit_report.h"
#include "tools/lottery_verifier/main/output.h"

namespace lottery_verifier {

// Runs lottery_audit on `args` (the arguments after the program name):
// options, then one or more ledgers. Findings go to `out` as JSON Lines;
// option faults, listings, read and write errors, the progress line (on a
// terminal) and the summary (unless --quiet) go to `err`. Returns the exit
// status (kAuditClean, kAuditFindings or kAuditFailed).
int runAudit(std::span<const std::string> args, Output& out, Output& err);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_AUDIT_COMMAND_H_

// The lottery_audit command: options, the pass over the ledgers, the
// findings on standard output and the summary.

#ifndef LOTTERY_VERIFIER_AUDIT_AUDIT_COMMAND_H_
#define LOTTERY_VERIFIER_AUDIT_AUDIT_COMMAND_H_

#include <span>
#include <string>

#include "tools/lottery_verifier/main/output.h"

namespace lottery_verifier {

// Exit statuses of lottery_audit.
inline constexpr int kAuditClean = 0;     // every record is ok
inline constexpr int kAuditFindings = 1;  // some record has a finding
inline constexpr int kAuditFailed = 2;    // bad option, unreadable ledger

// Runs lottery_audit on `args` (the arguments after the program name):
// options, then one or more ledgers. Findings go to `out` as JSON Lines;
// option faults, listings, read errors, the progress line (on a terminal)
// and the summary (unless --quiet) go to `err`. Returns the exit status.
int runAudit(std::span<const std::string> args, Output& out, Output& err);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_AUDIT_COMMAND_H_

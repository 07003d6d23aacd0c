#include "tools/lottery_verifier/audit/cli/audit_command.h"

#include <string>

#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/io/options.h"

namespace lottery_verifier {

int runAudit(std::span<const std::string> args, Output& out, Output& err) {
  return runAudit(args, out, err, AuditControl{});
}

int runAudit(std::span<const std::string> args, Output& out, Output& err,
             const AuditControl& control) {
  return runAuditOutcome(args, out, err, control).Status;
}

AuditOutcome runAuditOutcome(std::span<const std::string> args, Output& out,
                             Output& err, const AuditControl& control) {
  AuditOptions options;
  OptionSet optionSet = auditOptionSet();
  Result<ParseOutcome> parsed = parseAuditOptions(args, optionSet, &options);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) {
    // Help ends with 0, a fault with kAuditFailed (2).
    AuditOutcome outcome;
    std::string text;
    {
      Output written(&text, err.IsTerminal());
      outcome.Status = finishWithoutRun(optionSet, parsed, written);
    }
    err << text;
    if (outcome.Status == kAuditFailed) {
      outcome.Failure = text.substr(0, text.find('\n'));
    }
    return outcome;
  }
  return auditLedgers(options, out, err, control);
}

}  // namespace lottery_verifier

// The lottery_audit executable: checks every draw of one or more ledgers
// and writes what it finds as JSON Lines. See README.md, "Auditing a
// ledger".

#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/audit_command.h"
#include "tools/lottery_verifier/main/output.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  lottery_verifier::Output out(1);
  lottery_verifier::Output err(2);
  return lottery_verifier::runAudit(args, out, err);
}

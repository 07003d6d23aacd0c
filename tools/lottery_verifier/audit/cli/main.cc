// The lottery_audit executable: checks every draw of one or more ledgers
// and writes what it finds as JSON Lines. See docs/audit.md.

#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/standard_descriptors.h"

int main(int argc, char** argv) {
  if (lottery_verifier::Status standard =
          lottery_verifier::openClosedStandardDescriptors();
      !standard) {
    lottery_verifier::Output err(2);
    err << "lottery_audit: " << standard.error().Message << '\n';
    return 2;
  }
#if defined(__GLIBC__)
  // Each batch allocates and frees the same large blocks again; kept in
  // the heap rather than mapped and unmapped each time, they cost no page
  // faults after the first batch.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  lottery_verifier::Output out(1);
  lottery_verifier::Output err(2);
  return lottery_verifier::runAudit(args, out, err);
}

// The lottery_verifier executable: recomputes prize draws from their
// revealed seeds. See docs/verifier.md for the commands.

#include <string>
#include <vector>

#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/standard_descriptors.h"
#include "tools/lottery_verifier/verifier/cli.h"

int main(int argc, char** argv) {
  if (lottery_verifier::Status standard =
          lottery_verifier::openClosedStandardDescriptors();
      !standard) {
    lottery_verifier::Output err(2);
    err << "lottery_verifier: " << standard.error().Message << '\n';
    return 2;
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  lottery_verifier::Output out(1);
  lottery_verifier::Output err(2);
  return lottery_verifier::runCommandLine(args, out, err);
}

// The lottery_verifier executable: recomputes prize draws from their
// revealed seeds. See README.md for the commands.

#include <string>
#include <vector>

#include "tools/lottery_verifier/main/cli.h"
#include "tools/lottery_verifier/main/output.h"
#include "tools/lottery_verifier/main/standard_descriptors.h"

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

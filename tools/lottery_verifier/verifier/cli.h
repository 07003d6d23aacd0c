// The program's entry: command dispatch and the usage text.

#ifndef LOTTERY_VERIFIER_VERIFIER_CLI_H_
#define LOTTERY_VERIFIER_VERIFIER_CLI_H_

#include <span>
#include <string>

#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {

// The exit status when a write to standard output failed, as after an
// option fault: the tool could not do what was asked.
inline constexpr int kWriteFailed = 2;

// Writes the usage text to `out`.
void printUsage(Output& out);

// Runs the tool on `args` (the arguments after the program name): picks the
// command by the first argument, parses the rest as its options and runs
// it; prints the usage text when no command is recognised. Reports go to
// `out`, option faults and listings to `err`. Returns the exit status: 2
// after an option fault, kWriteFailed when the report could not be written
// to `out` (after saying so on `err`), otherwise 0.
int runCommandLine(std::span<const std::string> args, Output& out, Output& err);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFIER_CLI_H_

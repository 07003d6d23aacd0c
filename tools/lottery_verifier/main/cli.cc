/*
 * Picks the command whose name equals the first argument, parses the remaining arguments with that
 * command's options and runs it. A parse that fails or calls for no run ends in finishWithoutRun,
 * whose result becomes the exit status. No arguments or an unknown command print the usage and
 * return 0.
 */
#include "tools/lottery_verifier/main/cli.h"

#include "tools/lottery_verifier/main/commands.h"
#include "tools/lottery_verifier/main/options.h"

namespace lottery_verifier {

void printUsage(Output& out) {
  out << "Quillet Lottery Verifier Tool (v1.1)\n\nUsage:\n";
  for (const Command& command : commandTable()) {
    std::string line = "  ";
    line.append(command.Name);
    // Pads to 20 columns, so a 16-character name gets two blanks after it; resize also cuts, so a
    // name over 18 characters would lose its end.
    line.resize(20, ' ');
    out << line << command.Usage << '\n';
  }
  out << "\n"
         "Example Unlimited:\n"
         "  verify-unlimited --seed ddeeff... --issue 1001 --user 888 --salt "
         "9753... --weights 1:10,2:50,3:100\n"
         "\n"
         "Example Ichiban:\n"
         "  verify-ichiban --seed ddeeff... --issue 2005 --slot 10 --rewards "
         "101:2,102:5,103:20\n";
}

int runCommandLine(std::span<const std::string> args, Output& out,
                   Output& err) {
  // Every command's options exist before the first argument is read.
  std::vector<OptionSet> optionSets;
  for (const Command& command : commandTable()) {
    optionSets.emplace_back(std::string(command.Name), command.Options);
  }
  // The option sets were built in table order, so one index serves both.
  for (std::size_t i = 0; !args.empty() && i < optionSets.size(); ++i) {
    const Command& command = commandTable()[i];
    if (args[0] != command.Name) continue;
    OptionSet& options = optionSets[i];
    Result<ParseOutcome> parsed = options.Parse(args.subspan(1));
    if (!parsed || parsed.value() != ParseOutcome::kParsed) {
      return finishWithoutRun(options, parsed, err);
    }
    command.Run(runValuesFromOptions(options), RunContext{out, &err});
    return 0;
  }
  printUsage(out);
  return 0;
}

}  // namespace lottery_verifier

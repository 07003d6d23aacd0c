/*
 * Runs one command of commandTable() from the program's arguments and turns the outcome into an
 * exit status. The first argument selects the command, its OptionSet parses the rest, and
 * runValuesFromOptions carries the parsed values into Run. Run returns nothing, so a draw that
 * fails verification still exits with 0 unless writing the report failed.
 */
#include "tools/lottery_verifier/verifier/cli.h"

#include "tools/lottery_verifier/io/options.h"
#include "tools/lottery_verifier/text/file_error.h"
#include "tools/lottery_verifier/verifier/commands.h"

namespace lottery_verifier {
namespace {

// Hands over the rest of the report. Returns 0, or kWriteFailed after
// saying why when a write to standard output failed.
int finishOutput(Output& out, Output& err) {
  // WriteError is read after the flush, because text still buffered can fail only when it is
  // written.
  out.Flush();
  if (out.WriteError() == 0) return 0;
  err << "lottery_verifier: "
      << fileErrorText("write", "standard output",
                       systemCause(out.WriteError()))
      << '\n';
  return kWriteFailed;
}

}  // namespace

void printUsage(Output& out) {
  out << "Quillet Lottery Verifier Tool (v" LV_VERSION_MAJOR_MINOR
         ")\n\nUsage:\n";
  for (const Command& command : commandTable()) {
    std::string line = "  ";
    line.append(command.Name);
    // resize pads but would also cut: "verify-unlimited" takes 18 of the 20 columns with its
    // indent, so a name past 18 characters would lose its end.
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
    optionSets.emplace_back(std::string(command.Name),
                            optionDefs<RunValues>(command.Options));
  }
  // optionSets was filled in table order, so one index serves both.
  for (std::size_t i = 0; !args.empty() && i < optionSets.size(); ++i) {
    const Command& command = commandTable()[i];
    if (args[0] != command.Name) continue;
    OptionSet& options = optionSets[i];
    Result<ParseOutcome> parsed = options.Parse(args.subspan(1));
    if (!parsed || parsed.value() != ParseOutcome::kParsed) {
      return finishWithoutRun(options, parsed, err);
    }
    command.Run(runValuesFromOptions(command, options), RunContext{out, &err});
    return finishOutput(out, err);
  }
  // Reached without arguments or with an unknown first one; neither counts as a fault.
  printUsage(out);
  return finishOutput(out, err);
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/main/cli.h"

#include <array>

#include "tools/lottery_verifier/main/options.h"
#include "tools/lottery_verifier/main/receipt.h"
#include "tools/lottery_verifier/main/report.h"

namespace lottery_verifier {
namespace {

constexpr OptionType kText = OptionType::kText;
constexpr OptionType kInteger = OptionType::kInteger;
const char kSeedHelp[] = "Server Seed (Hex)";
const char kIssueHelp[] = "Issue ID";
const char kPoolHelp[] = "Rewards (Format: ID:Count,ID:Count...)";

// The four commands' option sets, built before any argument is read.
struct Commands {
  OptionSet Unlimited{
      "verify-unlimited",
      {{"seed", kText, kSeedHelp},
       {"issue", kInteger, kIssueHelp},
       {"user", kInteger, "User ID"},
       {"salt", kText, "Salt (Hex)"},
       {"weights", kText, "Rewards (Format: ID:Weight,ID:Weight...)"}}};
  OptionSet Ichiban{"verify-ichiban",
                    {{"seed", kText, kSeedHelp},
                     {"issue", kInteger, kIssueHelp},
                     {"slot", kInteger, "Selected Slot (1-based)"},
                     {"rewards", kText, kPoolHelp}}};
  OptionSet Inspect{"inspect-ichiban",
                    {{"seed", kText, kSeedHelp},
                     {"issue", kInteger, kIssueHelp},
                     {"rewards", kText, kPoolHelp}}};
  OptionSet File{"verify-file", {{"path", kText, "Path to JSON receipt file"}}};
};

}  // namespace

void printUsage(Output& out) {
  out << "Quillet Lottery Verifier Tool (v1.1)\n"
         "\n"
         "Usage:\n"
         "  verify-unlimited  --seed <hex> --issue <id> --user <id> --salt "
         "<hex> "
         "--weights <list>\n"
         "  verify-ichiban    --seed <hex> --issue <id> --slot <num> --rewards "
         "<list>\n"
         "  inspect-ichiban   --seed <hex> --issue <id> --rewards <list>  "
         "(Dump "
         "all slots)\n"
         "  verify-file       --path <json_file>                          "
         "(Load "
         "params from JSON)\n"
         "\n"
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
  Commands commands;
  if (args.empty()) {
    printUsage(out);
    return 0;
  }
  const std::string& command = args[0];
  std::span<const std::string> rest = args.subspan(1);
  if (command == "verify-unlimited") {
    OptionSet& o = commands.Unlimited;
    if (auto status = o.Parse(rest, err)) return *status;
    runUnlimited(out, o.Text("seed"), o.Integer("issue"), o.Integer("user"),
                 o.Text("salt"), o.Text("weights"));
  } else if (command == "verify-ichiban") {
    OptionSet& o = commands.Ichiban;
    if (auto status = o.Parse(rest, err)) return *status;
    runIchiban(out, o.Text("seed"), o.Integer("issue"), o.Integer("slot"),
               o.Text("rewards"), &err);
  } else if (command == "inspect-ichiban") {
    OptionSet& o = commands.Inspect;
    if (auto status = o.Parse(rest, err)) return *status;
    runInspectIchiban(out, o.Text("seed"), o.Integer("issue"),
                      o.Text("rewards"), &err);
  } else if (command == "verify-file") {
    OptionSet& o = commands.File;
    if (auto status = o.Parse(rest, err)) return *status;
    runVerifyFile(out, o.Text("path"), &err);
  } else {
    printUsage(out);
  }
  return 0;
}

}  // namespace lottery_verifier

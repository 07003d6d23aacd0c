/*
 * Holds the table that ties each command name to its options and run operation, and runs a draw
 * described by a receipt file. Both ways in fill a RunValues: runValuesFromOptions from the
 * command line, runVerifyFile from decoded JSON. The run adapters then pick the fields their
 * command needs, so a draw is verified by the same code wherever its parameters came from.
 */
#include "tools/lottery_verifier/main/commands.h"

#include <utility>

#include "tools/lottery_verifier/main/receipt.h"
#include "tools/lottery_verifier/main/receipt_rules.h"
#include "tools/lottery_verifier/main/report.h"

namespace lottery_verifier {
namespace {

constexpr OptionType kText = OptionType::kText;
constexpr OptionType kInteger = OptionType::kInteger;
const char kSeedHelp[] = "Server Seed (Hex)";
const char kIssueHelp[] = "Issue ID";
const char kPoolHelp[] = "Rewards (Format: ID:Count,ID:Count...)";

// The adapters give every command the one signature that the table's Run pointer needs. This one
// passes no progress output on.
void runUnlimitedCommand(const RunValues& v, const RunContext& c) {
  runUnlimited(c.Out, v.Draw.Seed, v.Draw.IssueID, v.Draw.UserID, v.Draw.Salt,
               v.Draw.Weights);
}

void runIchibanCommand(const RunValues& v, const RunContext& c) {
  runIchiban(c.Out, v.Draw.Seed, v.Draw.IssueID, v.Draw.SlotIndex,
             v.Draw.Rewards, c.Progress);
}

void runInspectCommand(const RunValues& v, const RunContext& c) {
  runInspectIchiban(c.Out, v.Draw.Seed, v.Draw.IssueID, v.Draw.Rewards,
                    c.Progress);
}

void runFileCommand(const RunValues& v, const RunContext& c) {
  runVerifyFile(c.Out, v.Path, c.Progress);
}

}  // namespace

// The table is built once, on the first call, and lives until the program ends, so spans of it and
// references to its rows stay valid.
std::span<const Command> commandTable() {
  static const std::vector<Command> kCommands = {
      {"verify-unlimited",
       "--seed <hex> --issue <id> --user <id> --salt <hex> --weights <list>",
       {{"seed", kText, kSeedHelp},
        {"issue", kInteger, kIssueHelp},
        {"user", kInteger, "User ID"},
        {"salt", kText, "Salt (Hex)"},
        {"weights", kText, "Rewards (Format: ID:Weight,ID:Weight...)"}},
       "unlimited",
       runUnlimitedCommand},
      {"verify-ichiban",
       "--seed <hex> --issue <id> --slot <num> --rewards <list>",
       {{"seed", kText, kSeedHelp},
        {"issue", kInteger, kIssueHelp},
        {"slot", kInteger, "Selected Slot (1-based)"},
        {"rewards", kText, kPoolHelp}},
       "ichiban",
       runIchibanCommand},
      {"inspect-ichiban",
       "--seed <hex> --issue <id> --rewards <list>  (Dump all slots)",
       {{"seed", kText, kSeedHelp},
        {"issue", kInteger, kIssueHelp},
        {"rewards", kText, kPoolHelp}},
       "",
       runInspectCommand},
      {"verify-file",
       "--path <json_file>                          (Load params from JSON)",
       {{"path", kText, "Path to JSON receipt file"}},
       "",
       runFileCommand},
  };
  return kCommands;
}

// All names are asked for whichever command was parsed, so Has must also answer for names outside
// that command's set. An option that was not given leaves its value at the default.
RunValues runValuesFromOptions(const OptionSet& options) {
  RunValues values;
  auto text = [&](std::string_view name, std::string& value) {
    if (options.Has(name)) value = options.Text(name);
  };
  auto integer = [&](std::string_view name, std::int64_t& value) {
    if (options.Has(name)) value = options.Integer(name);
  };
  text("seed", values.Draw.Seed);
  integer("issue", values.Draw.IssueID);
  integer("user", values.Draw.UserID);
  text("salt", values.Draw.Salt);
  text("weights", values.Draw.Weights);
  integer("slot", values.Draw.SlotIndex);
  text("rewards", values.Draw.Rewards);
  text("path", values.Path);
  return values;
}

void runVerifyFile(Output& out, std::string_view path, Output* progress) {
  if (path.empty()) {
    out << "Error: Missing file path.\n";
    return;
  }
  // Declared outside the block so that it outlives the content it is decoded from; the error is
  // only a starting value, replaced before it is read.
  Result<Receipt> receipt = Error{};
  {
    // The content is released as soon as it is decoded.
    Result<std::string> content = readReceiptFile(path);
    if (!content) {
      out << "Error reading file: " << InputText{content.error().Message}
          << '\n';
      return;
    }
    receipt = decodeReceipt(content.value());
  }
  if (!receipt) {
    out << "Error parsing JSON: " << InputText{receipt.error().Message} << '\n';
    return;
  }
  // Settles the mode before the table is searched, so the loop below meets only a mode that
  // receiptDraw accepts.
  if (Result<DrawMode> draw = receiptDraw(receipt.value()); !draw) {
    out << InputText{draw.error().Message} << '\n';
    return;
  }
  // A receipt of mode "ichiban" matches the verify-ichiban row and runs runIchibanCommand, just as
  // that command would from options.
  for (const Command& command : commandTable()) {
    if (command.ReceiptMode == receipt.value().Mode) {
      // The receipt is moved from here, so its mode must not be read again; the return that
      // follows ends the search.
      command.Run(RunValues{std::move(receipt).value(), ""},
                  RunContext{out, progress});
      return;
    }
  }
}

}  // namespace lottery_verifier

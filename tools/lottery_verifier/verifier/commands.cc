/*
 * Ties each command's name and options to its run function, and lets a receipt reach the same
 * functions as the command line. Both sources are turned into RunValues and go through
 * Command::Run; verify-file picks the table row by the receipt's mode instead of by a name.
 * Because Run returns nothing, a draw's result comes back through RunContext::Drawn.
 */
#include "tools/lottery_verifier/verifier/commands.h"

#include <cassert>
#include <optional>
#include <utility>

#include "tools/lottery_verifier/io/receipt.h"
#include "tools/lottery_verifier/io/receipt_rules.h"
#include "tools/lottery_verifier/verifier/report.h"

namespace lottery_verifier {
namespace {

// The options of the commands; a command takes those it needs.
using V = RunValues;
// The accessor is a lambda because Seed lies inside Draw, and a single pointer to member cannot
// name a nested member; Path, a direct member, can use memberOf. The returned reference is where
// the parsed value is stored.
OptionRow<V> seedRow() {
  return textRow<V>("seed", "Server Seed (Hex)",
                    [](V& v) -> std::string& { return v.Draw.Seed; });
}
OptionRow<V> issueRow() {
  return integerRow<V>("issue", "Issue ID",
                       [](V& v) -> std::int64_t& { return v.Draw.IssueID; });
}
OptionRow<V> poolRow() {
  return textRow<V>("rewards", "Rewards (Format: ID:Count,ID:Count...)",
                    [](V& v) -> std::string& { return v.Draw.Rewards; });
}

// Hands a draw's result to the context that asks for it.
void keep(const RunContext& c, Result<DrawResult> drawn) {
  // Without a receiver the result is dropped; the report is already printed by then.
  if (c.Drawn != nullptr) c.Drawn->emplace(std::move(drawn));
}

void runUnlimitedCommand(const RunValues& v, const RunContext& c) {
  keep(c, runUnlimited(c.Out, v.Draw.Seed, v.Draw.IssueID, v.Draw.UserID,
                       v.Draw.Salt, v.Draw.Weights));
}

void runIchibanCommand(const RunValues& v, const RunContext& c) {
  keep(c, runIchiban(c.Out, v.Draw.Seed, v.Draw.IssueID, v.Draw.SlotIndex,
                     v.Draw.Rewards, c.Progress));
}

// Prints a table and draws no single prize, so it never fills Drawn. Its ReceiptMode is therefore
// empty, and a receipt must not be dispatched to it.
void runInspectCommand(const RunValues& v, const RunContext& c) {
  runInspectIchiban(c.Out, v.Draw.Seed, v.Draw.IssueID, v.Draw.Rewards,
                    c.Progress);
}

void runFileCommand(const RunValues& v, const RunContext& c) {
  keep(c, runVerifyFile(c.Out, v.Path, c.Progress));
}

// Prints `line` as the whole report and fails with it.
Error reportLine(Output& out, std::string_view line) {
  // Only the printed copy goes through InputText; the error keeps the line as given.
  out << InputText{line} << '\n';
  return Error{std::string(line)};
}

}  // namespace

std::span<const Command> commandTable() {
  // Built on the first call and kept until the program ends, so spans and Command references taken
  // from it stay valid. A non-empty ReceiptMode must belong to a command whose Run calls keep,
  // since runVerifyReceipt reads the result afterwards.
  static const std::vector<Command> kCommands = {
      {"verify-unlimited",
       "--seed <hex> --issue <id> --user <id> --salt <hex> --weights <list>",
       {seedRow(), issueRow(),
        integerRow<V>("user", "User ID",
                      [](V& v) -> std::int64_t& { return v.Draw.UserID; }),
        textRow<V>("salt", "Salt (Hex)",
                   [](V& v) -> std::string& { return v.Draw.Salt; }),
        textRow<V>("weights", "Rewards (Format: ID:Weight,ID:Weight...)",
                   [](V& v) -> std::string& { return v.Draw.Weights; })},
       "unlimited",
       runUnlimitedCommand},
      {"verify-ichiban",
       "--seed <hex> --issue <id> --slot <num> --rewards <list>",
       {seedRow(), issueRow(),
        integerRow<V>("slot", "Selected Slot (1-based)",
                      [](V& v) -> std::int64_t& { return v.Draw.SlotIndex; }),
        poolRow()},
       "ichiban",
       runIchibanCommand},
      {"inspect-ichiban",
       "--seed <hex> --issue <id> --rewards <list>  (Dump all slots)",
       {seedRow(), issueRow(), poolRow()},
       "",
       runInspectCommand},
      {"verify-file",
       "--path <json_file>                          (Load params from JSON)",
       {textRow<V>("path", "Path to JSON receipt file", memberOf(&V::Path))},
       "",
       runFileCommand},
  };
  return kCommands;
}

RunValues runValuesFromOptions(const Command& command,
                               const OptionSet& options) {
  RunValues values;
  // Text and integer options take every value the parser gave them.
  Status set = applyOptions<RunValues>(command.Options, options, &values);
  // The cast below keeps `set` used when NDEBUG removes the assert.
  assert(set);
  (void)set;
  return values;
}

Result<DrawResult> runVerifyFile(Output& out, std::string_view path,
                                 Output* progress) {
  Result<std::string> content = readReceiptToVerify(path);
  if (!content) return reportLine(out, content.error().Message);
  // Moved, not copied, so that runVerifyReceipt holds the only copy of the text and can free it
  // early.
  return runVerifyReceipt(out, std::move(content).value(), progress);
}

Result<std::string> readReceiptToVerify(std::string_view path) {
  if (path.empty()) return Error{"Error: Missing file path."};
  Result<std::string> content = readReceiptFile(path);
  if (!content) {
    return Error{"Error reading file: " + content.error().Message};
  }
  return content;
}

Result<DrawResult> runVerifyReceipt(Output& out, std::string content,
                                    Output* progress) {
  Result<Receipt> receipt = decodeReceipt(content);
  // Swapping with a temporary gives the buffer back before the draw runs, which clear() need not
  // do. Nothing after this line may use the content.
  std::string().swap(content);
  if (!receipt) {
    return reportLine(out, jsonParseErrorText(receipt.error().Message));
  }
  // Must come before the search below: an empty mode would equal the empty ReceiptMode of
  // inspect-ichiban, which leaves `drawn` unset.
  if (Result<DrawMode> draw = receiptDraw(receipt.value()); !draw) {
    return reportLine(out, draw.error().Message);
  }
  std::optional<Result<DrawResult>> drawn;
  for (const Command& command : commandTable()) {
    if (command.ReceiptMode == receipt.value().Mode) {
      // The receipt is moved from here, so its Mode must not be compared again; the break ensures
      // that. Run fills `drawn` through keep before it returns.
      command.Run(RunValues{std::move(receipt).value(), ""},
                  RunContext{out, progress, &drawn});
      break;
    }
  }
  // receiptDraw accepts only the modes of the table's commands.
  assert(drawn.has_value());
  return std::move(drawn).value();
}

}  // namespace lottery_verifier

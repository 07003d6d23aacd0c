// The command table: every command's name, options, usage line and run
// operation, which the entry and verify-file both dispatch through; and
// verify-file itself.

#ifndef LOTTERY_VERIFIER_VERIFIER_COMMANDS_H_
#define LOTTERY_VERIFIER_VERIFIER_COMMANDS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/option_table.h"
#include "tools/lottery_verifier/io/options.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/receipt_fields.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

// Where a run writes: its report, and the progress of long runs (shown
// only on a terminal; none when null); and where a draw's command puts
// what its report function returned (nowhere when null).
struct RunContext {
  Output& Out;
  Output* Progress = nullptr;
  std::optional<Result<DrawResult>>* Drawn = nullptr;
};

// What a command runs with: a draw's parameters, from options or from a
// receipt, and the receipt path of verify-file. Unset values are empty or 0.
struct RunValues {
  Receipt Draw;
  std::string Path;
};

struct Command {
  std::string_view Name;
  // Its line of the usage text, after the name column.
  std::string_view Usage;
  // Its options, each setting a value of the run.
  std::vector<OptionRow<RunValues>> Options;
  // The receipt mode whose draws this command verifies, or empty.
  std::string_view ReceiptMode;
  void (*Run)(const RunValues& values, const RunContext& context);
};

// Returns every command, in the order of the usage text.
std::span<const Command> commandTable();

// Returns the values that `command`'s parsed options give a run: each
// option fills the value of its name (seed, issue, user, salt, weights,
// slot, rewards, path), the rest stay empty or 0.
RunValues runValuesFromOptions(const Command& command,
                               const OptionSet& options);

// Verifies the draw of the receipt file at `path` and prints its report to
// `out`: the line of readReceiptToVerify when that fails, else as
// runVerifyReceipt on the file's content. Returns the draw's result (see
// runUnlimited, runIchiban); fails with the line printed instead of a
// report (without its line break). A long ichiban run shows its progress
// on `progress` when that is a terminal.
Result<DrawResult> runVerifyFile(Output& out, std::string_view path,
                                 Output* progress = nullptr);

// Returns the content of the receipt file at `path`; fails with the line
// that verify-file prints instead of a report: "Error: Missing file path."
// for an empty path, "Error reading file: ..." with readReceiptFile's
// message for a file that cannot be read.
Result<std::string> readReceiptToVerify(std::string_view path);

// Verifies the draw of the receipt `content` (released once decoded) as
// verify-file does: one line for content that is malformed or does not
// decode ("Error parsing JSON: ...") or a mode that is neither ("Unknown
// or missing mode in JSON: MODE"), otherwise the report of the command of
// the receipt's mode. Returns and fails as runVerifyFile does.
Result<DrawResult> runVerifyReceipt(Output& out, std::string content,
                                    Output* progress = nullptr);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFIER_COMMANDS_H_

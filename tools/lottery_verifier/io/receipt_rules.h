// What a decoded receipt asks for before any draw runs: which draw, and
// whether it names every argument that draw needs. verify-file and the draw
// commands print these lines instead of a report; lottery_audit reports the
// same lines for a ledger's records.

#ifndef LOTTERY_VERIFIER_IO_RECEIPT_RULES_H_
#define LOTTERY_VERIFIER_IO_RECEIPT_RULES_H_

#include <string>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/receipt_fields.h"

namespace lottery_verifier {

// The line printed instead of a report when an argument is missing.
inline constexpr std::string_view kMissingArgumentsLine =
    "Error: Missing required arguments.";

// The draws a receipt can name.
enum class DrawMode { kUnlimited, kIchiban };

// Returns the draw a decoded receipt names when it can be drawn. Otherwise
// fails with the line (no line break) that verify-file prints instead of a
// report: "Unknown or missing mode in JSON: MODE" for a mode that is
// neither draw, else kMissingArgumentsLine when the draw lacks an argument
// (unlimitedArgumentsMissing, ichibanArgumentsMissing).
Result<DrawMode> receiptDraw(const Receipt& receipt);

// Returns the report line for a draw that failed: "Verification FAILED: "
// and the failure's message.
std::string failureLine(const Error& failure);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_RECEIPT_RULES_H_

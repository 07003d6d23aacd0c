/*
 * Decides from a decoded receipt's mode which draw it asks for, then lets that draw's own check
 * judge the arguments. Modes are compared exactly, so "Unlimited" is unknown, and an unknown mode
 * is reported even when arguments are missing as well.
 */
#include "tools/lottery_verifier/io/receipt_rules.h"

#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

Result<DrawMode> receiptDraw(const Receipt& r) {
  if (r.Mode == "unlimited") {
    if (unlimitedArgumentsMissing(r.Seed, r.IssueID, r.UserID, r.Salt,
                                  r.Weights)) {
      return Error{std::string(kMissingArgumentsLine)};
    }
    return DrawMode::kUnlimited;
  }
  if (r.Mode == "ichiban") {
    if (ichibanArgumentsMissing(r.Seed, r.IssueID, r.SlotIndex, r.Rewards)) {
      return Error{std::string(kMissingArgumentsLine)};
    }
    return DrawMode::kIchiban;
  }
  return Error{"Unknown or missing mode in JSON: " + r.Mode};
}

std::string failureLine(const Error& failure) {
  return "Verification FAILED: " + failure.Message;
}

}  // namespace lottery_verifier

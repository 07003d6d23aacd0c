/*
 * Decides from a decoded receipt which kind of draw to verify, or with which message to refuse it.
 * The mode is compared first and exactly, so an unknown mode is reported even when arguments are
 * missing too.
 */
#include "tools/lottery_verifier/main/receipt_rules.h"

namespace lottery_verifier {

bool unlimitedArgumentsMissing(std::string_view seed, std::int64_t issue,
                               std::int64_t user, std::string_view salt,
                               std::string_view weights) {
  // An integer of 0 counts as missing, because a key left out of the JSON leaves its field 0; a
  // receipt that writes 0 is refused alike.
  return seed.empty() || issue == 0 || user == 0 || salt.empty() ||
         weights.empty();
}

bool ichibanArgumentsMissing(std::string_view seed, std::int64_t issue,
                             std::int64_t slot, std::string_view rewards) {
  return seed.empty() || issue == 0 || slot == 0 || rewards.empty();
}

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

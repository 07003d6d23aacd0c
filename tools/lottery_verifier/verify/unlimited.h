// The unlimited draw: one reward picked from a weighted list.

#ifndef LOTTERY_VERIFIER_VERIFY_UNLIMITED_H_
#define LOTTERY_VERIFIER_VERIFY_UNLIMITED_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/verify/result.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {

// What a draw verification gives: the winning reward ID and the result text
// (lines, each ending in "\n"); on failure ID 0, an empty text and Failure.
struct DrawResult {
  std::int64_t RewardID = 0;
  std::string Text;
  std::optional<Error> Failure;
};

// Recomputes an unlimited draw. Checks, in this order, that the seed and the
// salt decode ("invalid seed: ...", "invalid salt: ...") and that the
// wrapping int64 sum of the weights is positive ("total weight must be >
// 0"). Then draws from "draw:issue:%d|user:%d|salt:%x" below the total and
// walks the cumulative ranges in list order; the text shows the total, the
// random value, the winning range and the winner's name.
DrawResult VerifyUnlimited(std::string_view seedHex, std::int64_t issueID,
                           std::int64_t userID, std::string_view saltHex,
                           const std::vector<RewardItem>& rewards);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_UNLIMITED_H_

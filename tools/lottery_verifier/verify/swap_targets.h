// The j values of the keyed shuffle, computed in batches.

#ifndef LOTTERY_VERIFIER_VERIFY_SWAP_TARGETS_H_
#define LOTTERY_VERIFIER_VERIFY_SWAP_TARGETS_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "tools/lottery_verifier/verify/draw_value.h"

namespace lottery_verifier {

// Fills out[k] with the swap target of shuffle step i = first + k, that is
// drawValue(key, "shuffle:<i>|issue:<issueID>", i + 1), so out[k] <= i.
// The result depends only on the key, the steps and the issue.
// Requires: first >= 1 and first + out.size() <= 2^32.
void SwapTargets(const DrawKey& key, std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out);

// Writes "shuffle:<i>|issue:<issueID>" into buffer and returns its length.
// Requires: buffer holds at least kShuffleMessageMax bytes.
constexpr std::size_t kShuffleMessageMax = 64;
std::size_t formatShuffleMessage(char* buffer, std::uint64_t i,
                                 std::int64_t issueID);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_SWAP_TARGETS_H_

#include "tools/lottery_verifier/verify/swap_targets.h"

#include <charconv>
#include <cstring>

namespace lottery_verifier {

std::size_t formatShuffleMessage(char* buffer, std::uint64_t i,
                                 std::int64_t issueID) {
  char* end = buffer + kShuffleMessageMax;
  std::memcpy(buffer, "shuffle:", 8);
  char* at = std::to_chars(buffer + 8, end, i).ptr;
  std::memcpy(at, "|issue:", 7);
  at = std::to_chars(at + 7, end, issueID).ptr;
  return static_cast<std::size_t>(at - buffer);
}

void SwapTargets(const DrawKey& key, std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out) {
  char message[kShuffleMessageMax];
  for (std::size_t k = 0; k < out.size(); ++k) {
    std::uint64_t i = first + k;
    std::size_t length = formatShuffleMessage(message, i, issueID);
    out[k] = static_cast<std::uint32_t>(
        key.Draw(std::string_view(message, length), i + 1));
  }
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/verify/unlimited.h"

#include <cassert>
#include <utility>

#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"

namespace lottery_verifier {
Result<std::int64_t> unlimitedTotalWeight(
    const std::vector<RewardItem>& rewards) {
  std::int64_t total = 0;
  walkUnlimitedRanges(rewards,
                      [&](std::size_t, std::int64_t, std::int64_t end) {
                        total = end;
                        return false;
                      });
  if (total <= 0) return Error{"total weight must be > 0"};
  return total;
}

Result<UnlimitedInputs> checkUnlimited(std::string_view seedHex,
                                       std::string_view saltHex,
                                       const std::vector<RewardItem>& rewards) {
  HexDecoding seed = decodeHex(seedHex);
  if (seed.Failure) return WrapError("invalid seed", *seed.Failure);
  HexDecoding salt = decodeHex(saltHex);
  if (salt.Failure) return WrapError("invalid salt", *salt.Failure);
  Result<std::int64_t> total = unlimitedTotalWeight(rewards);
  if (!total) return total.error();
  return UnlimitedInputs{std::move(seed.Bytes), std::move(salt.Bytes),
                         total.value()};
}

std::string unlimitedMessage(std::int64_t issueID, std::int64_t userID,
                             std::span<const std::uint8_t> salt) {
  return "draw:issue:" + std::to_string(issueID) +
         "|user:" + std::to_string(userID) + "|salt:" + encodeHex(salt);
}

UnlimitedWin pickUnlimited(const std::vector<RewardItem>& rewards,
                           std::int64_t rnd) {
  assert(rnd >= 0);
  UnlimitedWin win;
  const std::size_t index = walkUnlimitedRanges(
      rewards, [&](std::size_t, std::int64_t start, std::int64_t end) {
        win.RangeStart = start;
        win.RangeEnd = end;
        return rnd < end;
      });
  // The running sum ends at the total, above rnd: some entry has won.
  assert(index < rewards.size() && "rnd is not below the total weight");
  if (index == rewards.size()) return UnlimitedWin{};
  win.Index = index;
  return win;
}

DrawResult VerifyUnlimited(std::string_view seedHex, std::int64_t issueID,
                           std::int64_t userID, std::string_view saltHex,
                           const std::vector<RewardItem>& rewards) {
  Result<UnlimitedInputs> inputs = checkUnlimited(seedHex, saltHex, rewards);
  if (!inputs) return DrawResult{0, "", inputs.error()};
  const UnlimitedInputs& in = inputs.value();
  auto rnd = static_cast<std::int64_t>(
      drawValue(in.SeedKey, unlimitedMessage(issueID, userID, in.Salt),
                static_cast<std::uint64_t>(in.TotalWeight)));
  const UnlimitedWin win = pickUnlimited(rewards, rnd);
  const RewardItem& item = rewards[win.Index];
  std::string text = "Total Weight: " + std::to_string(in.TotalWeight) +
                     "\nRandom Value: " + std::to_string(rnd) + "\nWIN: [" +
                     std::to_string(item.ID) + "] " + item.Name +
                     " (Range: " + std::to_string(win.RangeStart) + "-" +
                     std::to_string(win.RangeEnd) +
                     ")\nSelected Item Name: " + item.Name + "\n";
  return DrawResult{item.ID, std::move(text), std::nullopt};
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/verify/unlimited.h"

#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"

namespace lottery_verifier {
namespace {

// Adds two int64 values with two's-complement wrap-around.
std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                   static_cast<std::uint64_t>(b));
}

DrawResult failed(Error error) { return DrawResult{0, "", std::move(error)}; }

}  // namespace

DrawResult VerifyUnlimited(std::string_view seedHex, std::int64_t issueID,
                           std::int64_t userID, std::string_view saltHex,
                           const std::vector<RewardItem>& rewards) {
  HexDecoding seed = decodeHex(seedHex);
  if (seed.Failure) return failed(WrapError("invalid seed", *seed.Failure));
  HexDecoding salt = decodeHex(saltHex);
  if (salt.Failure) return failed(WrapError("invalid salt", *salt.Failure));

  std::int64_t totalWeight = 0;
  for (const RewardItem& item : rewards) {
    totalWeight = wrappingAdd(totalWeight, item.Weight);
  }
  if (totalWeight <= 0) return failed(Error{"total weight must be > 0"});

  std::string message = "draw:issue:" + std::to_string(issueID) +
                        "|user:" + std::to_string(userID) +
                        "|salt:" + encodeHex(salt.Bytes);
  auto rnd = static_cast<std::int64_t>(
      drawValue(seed.Bytes, message, static_cast<std::uint64_t>(totalWeight)));

  std::string text = "Total Weight: " + std::to_string(totalWeight) +
                     "\nRandom Value: " + std::to_string(rnd) + "\n";
  std::int64_t acc = 0;
  for (const RewardItem& item : rewards) {
    std::int64_t end = wrappingAdd(acc, item.Weight);
    if (rnd < end) {
      text += "WIN: [" + std::to_string(item.ID) + "] " + item.Name +
              " (Range: " + std::to_string(acc) + "-" + std::to_string(end) +
              ")\nSelected Item Name: " + item.Name + "\n";
      return DrawResult{item.ID, std::move(text), std::nullopt};
    }
    acc = end;
  }
  // The running sum ends at totalWeight > rnd, so some entry has won.
  return failed(Error{"no entry won the draw"});
}

}  // namespace lottery_verifier

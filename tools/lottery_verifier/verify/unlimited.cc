/*
 * Works out the winner of a weighted draw. verify() has checkInputs() decode the seed and salt and
 * sum the weights, then keys a message of issue, user and salt with the seed and reduces the
 * result to a number below the total weight, which picks the entry. Failures come back inside the
 * result. The templates serve both forms of the list, the parsed vector and the text read in
 * place, and the paired public overloads forward to them.
 */
#include "tools/lottery_verifier/verify/unlimited.h"

#include <cassert>
#include <charconv>
#include <iterator>
#include <utility>

#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"

namespace lottery_verifier {
namespace {

// The parsed entry that an entry of either list form stands for.
const RewardItem& rewardItemOf(const RewardItem& item) { return item; }
RewardItem rewardItemOf(const RewardEntry& entry) { return entry.ToItem(); }

// The end of a range is the running sum so far, so the last end seen is taken as the total:
// weights 2 and 5 leave 2, then 7. An empty list leaves 0, which unlimitedTotal() turns into an
// error.
template <typename Entries>
Result<std::int64_t> totalWeightOf(const Entries& rewards) {
  std::int64_t total = 0;
  walkUnlimitedRanges(
      rewards, [&](std::size_t, const auto&, std::int64_t, std::int64_t end) {
        total = end;
        return false;
      });
  return unlimitedTotal(total);
}

// The order decides which error is reported when several inputs are bad: seed, then salt, then
// total.
template <typename Entries>
Result<UnlimitedInputs> checkInputs(std::string_view seedHex,
                                    std::string_view saltHex,
                                    const Entries& rewards) {
  HexDecoding seed = decodeHex(seedHex);
  if (seed.Failure) return WrapError("invalid seed", *seed.Failure);
  HexDecoding salt = decodeHex(saltHex);
  if (salt.Failure) return WrapError("invalid salt", *salt.Failure);
  Result<std::int64_t> total = totalWeightOf(rewards);
  if (!total) return total.error();
  return UnlimitedInputs{std::move(seed.Bytes), std::move(salt.Bytes),
                         total.value()};
}

template <typename Entries>
DrawResult verify(std::string_view seedHex, std::int64_t issueID,
                  std::int64_t userID, std::string_view saltHex,
                  const Entries& rewards) {
  Result<UnlimitedInputs> inputs = checkInputs(seedHex, saltHex, rewards);
  if (!inputs) return DrawResult{0, "", inputs.error()};
  const UnlimitedInputs& in = inputs.value();
  const std::int64_t rnd = unlimitedDrawValue(
      DrawKey(in.SeedKey).Prefix(unlimitedMessage(issueID, userID, in.Salt)),
      in.TotalWeight);
  // A RewardEntry is overwritten when its iterator moves on, so the winner is kept as an item of
  // its own.
  std::optional<RewardItem> winner;
  const UnlimitedWin win = pickUnlimitedEntry(
      rewards, rnd, [&](const auto& entry) { winner = rewardItemOf(entry); });
  // The running sum ends at the total, above rnd: some entry has won.
  assert(winner.has_value() && "rnd is not below the total weight");
  if (!winner) return DrawResult{0, "", Error{"total weight must be > 0"}};
  const RewardItem& item = *winner;
  std::string text = "Total Weight: " + std::to_string(in.TotalWeight) +
                     "\nRandom Value: " + std::to_string(rnd) + "\nWIN: [" +
                     std::to_string(item.ID) + "] " + item.Name +
                     " (Range: " + std::to_string(win.RangeStart) + "-" +
                     std::to_string(win.RangeEnd) +
                     ")\nSelected Item Name: " + item.Name + "\n";
  return DrawResult{item.ID, std::move(text), std::nullopt};
}

}  // namespace

Result<std::int64_t> unlimitedTotalWeight(
    const std::vector<RewardItem>& rewards) {
  return totalWeightOf(rewards);
}

// An ID of 0 counts as not given, while a negative one passes. The strings are tested only for
// being empty, so weights of "," pass here although they hold no entry.
bool unlimitedArgumentsMissing(std::string_view seedHex, std::int64_t issueID,
                               std::int64_t userID, std::string_view saltHex,
                               std::string_view weights) {
  return seedHex.empty() || issueID == 0 || userID == 0 || saltHex.empty() ||
         weights.empty();
}

Result<std::int64_t> unlimitedTotalWeight(const RewardListText& rewards) {
  return totalWeightOf(rewards);
}

Result<std::int64_t> unlimitedTotal(std::int64_t sum) {
  if (sum <= 0) return Error{"total weight must be > 0"};
  return sum;
}

Result<UnlimitedInputs> checkUnlimited(std::string_view seedHex,
                                       std::string_view saltHex,
                                       const std::vector<RewardItem>& rewards) {
  return checkInputs(seedHex, saltHex, rewards);
}

// Needs no decoded salt and builds no error message. A check added to checkInputs() has to be
// added here too.
bool unlimitedChecksPass(bool seedDecodes, std::string_view saltHex,
                         std::int64_t totalWeight) {
  // The checks of checkInputs, with the seed and the total known.
  return seedDecodes && isHex(saltHex) && totalWeight > 0;
}

Result<UnlimitedInputs> checkUnlimited(std::string_view seedHex,
                                       std::string_view saltHex,
                                       const RewardListText& rewards) {
  return checkInputs(seedHex, saltHex, rewards);
}

std::string unlimitedMessage(std::int64_t issueID, std::int64_t userID,
                             std::span<const std::uint8_t> salt) {
  std::string message;
  appendUnlimitedMessage(issueID, userID, encodeHex(salt), &message);
  return message;
}

// Appends after whatever *out holds. SaltStart counts from the start of *out, not from Start. With
// *out empty, issue 5, user 7 and salt "AB" give "draw:issue:5|user:7|salt:ab": Start 0, SaltStart
// 25, SaltSize 2, Size 27.
UnlimitedMessagePlace appendUnlimitedMessage(std::int64_t issueID,
                                             std::int64_t userID,
                                             std::string_view saltHex,
                                             std::string* out) {
  assert(isHex(saltHex));
  UnlimitedMessagePlace place;
  place.Start = out->size();
  // An int64 takes at most 20 characters with its sign, so to_chars always has room.
  char number[24];
  out->append("draw:issue:");
  out->append(number, std::to_chars(number, std::end(number), issueID).ptr);
  out->append("|user:");
  out->append(number, std::to_chars(number, std::end(number), userID).ptr);
  out->append("|salt:");
  place.SaltStart = out->size();
  // The draw depends on the exact bytes of the message, so "AB" and "ab" must both be written as
  // "ab".
  for (char c : saltHex) {
    out->push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  place.SaltSize = out->size() - place.SaltStart;
  place.Size = out->size() - place.Start;
  return place;
}

UnlimitedWin pickUnlimited(const std::vector<RewardItem>& rewards,
                           std::int64_t rnd) {
  const UnlimitedWin win =
      pickUnlimitedEntry(rewards, rnd, [](const RewardItem&) {});
  assert(win.Index < rewards.size() && "rnd is not below the total weight");
  // Reached only where assert is compiled out: an Index equal to the list's size means that no
  // entry won.
  if (win.Index == rewards.size()) return UnlimitedWin{};
  return win;
}

// The draw value lies below the bound it is given, here in [0, totalWeight), so the cast back to
// int64 cannot overflow. The caller has to turn away a total of 0 or less first.
std::int64_t unlimitedDrawValue(std::uint64_t prefix,
                                std::int64_t totalWeight) {
  assert(totalWeight > 0);
  return static_cast<std::int64_t>(
      drawValueOfPrefix(prefix, static_cast<std::uint64_t>(totalWeight)));
}

DrawResult VerifyUnlimited(std::string_view seedHex, std::int64_t issueID,
                           std::int64_t userID, std::string_view saltHex,
                           const std::vector<RewardItem>& rewards) {
  return verify(seedHex, issueID, userID, saltHex, rewards);
}

DrawResult VerifyUnlimited(std::string_view seedHex, std::int64_t issueID,
                           std::int64_t userID, std::string_view saltHex,
                           const RewardListText& rewards) {
  return verify(seedHex, issueID, userID, saltHex, rewards);
}

}  // namespace lottery_verifier

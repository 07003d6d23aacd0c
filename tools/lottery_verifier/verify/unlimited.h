// The unlimited draw: one reward picked from a weighted list.

#ifndef LOTTERY_VERIFIER_VERIFY_UNLIMITED_H_
#define LOTTERY_VERIFIER_VERIFY_UNLIMITED_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {

// What a draw verification gives: the winning reward ID and the result text
// (lines, each ending in "\n"); on failure ID 0, an empty text and Failure.
struct DrawResult {
  std::int64_t RewardID = 0;
  std::string Text;
  std::optional<Error> Failure;
};

// The inputs of an unlimited draw once they are known to be drawable.
struct UnlimitedInputs {
  std::vector<std::uint8_t> SeedKey;
  std::vector<std::uint8_t> Salt;
  std::int64_t TotalWeight = 0;  // > 0
};

// What the unlimited draw reads of an entry: its reward ID and weight, in
// 16 bytes, for a list kept for many draws.
struct WeightedID {
  std::int64_t ID = 0;
  std::int64_t Weight = 0;

  bool operator==(const WeightedID&) const = default;
};

// The weight that the unlimited draw reads from an entry of each list form:
// a parsed std::vector<RewardItem>, a RewardListText read in place, or a
// range of WeightedID.
inline std::int64_t unlimitedWeight(const RewardItem& item) {
  return item.Weight;
}
inline std::int64_t unlimitedWeight(const RewardEntry& entry) {
  return entry.Number;
}
inline std::int64_t unlimitedWeight(const WeightedID& entry) {
  return entry.Weight;
}

// Visits the entries in list order, calling visit(index, entry, start, end)
// with the half-open range of running sums [start, end) that each spans:
// start is the wrapping int64 sum of the weights before it, end adds its own
// weight (so the last end is the total). Stops at the first call that
// returns true and returns its index; returns the number of entries when no
// call does.
template <typename Entries, typename Visit>
std::size_t walkUnlimitedRanges(const Entries& rewards, Visit visit) {
  std::int64_t start = 0;
  std::size_t index = 0;
  for (const auto& entry : rewards) {
    const auto end = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(start) +
        static_cast<std::uint64_t>(unlimitedWeight(entry)));
    if (visit(index, entry, start, end)) return index;
    start = end;
    ++index;
  }
  return index;
}

// True when an unlimited draw lacks an argument it needs: the seed, salt or
// weights text is empty, or the issue or user is 0. Such a draw is not run:
// the front ends report the missing arguments instead of a draw failure.
bool unlimitedArgumentsMissing(std::string_view seedHex, std::int64_t issueID,
                               std::int64_t userID, std::string_view saltHex,
                               std::string_view weights);

// Checks, in this order, that the seed and the salt decode ("invalid seed:
// ...", "invalid salt: ...") and that the wrapping int64 sum of the weights
// is positive ("total weight must be > 0"); the first that fails decides
// the error.
Result<UnlimitedInputs> checkUnlimited(std::string_view seedHex,
                                       std::string_view saltHex,
                                       const std::vector<RewardItem>& rewards);
Result<UnlimitedInputs> checkUnlimited(std::string_view seedHex,
                                       std::string_view saltHex,
                                       const RewardListText& rewards);

// Returns whether checkUnlimited succeeds, for a caller that decodes each
// seed and sums each list once for many draws: `seedDecodes` says whether
// the seed decodes, and `totalWeight` is unlimitedTotalWeight's value for
// the list, or 0 when it failed; only the salt's text is read here. When it
// returns false, checkUnlimited names the failure.
bool unlimitedChecksPass(bool seedDecodes, std::string_view saltHex,
                         std::int64_t totalWeight);

// Returns the draw message "draw:issue:<issueID>|user:<userID>|salt:<salt
// in lower-case hex>".
std::string unlimitedMessage(std::int64_t issueID, std::int64_t userID,
                             std::span<const std::uint8_t> salt);

// Where appendUnlimitedMessage wrote a message: offsets in its output.
struct UnlimitedMessagePlace {
  std::size_t Start = 0;  // the message's first byte
  std::size_t Size = 0;
  // The salt's digits within the message: lower-case hex, two per byte, so
  // that equal salt bytes give equal digits whatever the case of the text.
  std::size_t SaltStart = 0;
  std::size_t SaltSize = 0;
};

// Appends unlimitedMessage to `*out` for the salt whose hexadecimal text
// is `saltHex`, in either case, and returns where it lies in `*out`.
// Requires: isHex(saltHex).
UnlimitedMessagePlace appendUnlimitedMessage(std::int64_t issueID,
                                             std::int64_t userID,
                                             std::string_view saltHex,
                                             std::string* out);

// The entry that a random value picks and the half-open range of running
// sums [RangeStart, RangeEnd) that it owns.
struct UnlimitedWin {
  std::size_t Index = 0;
  std::int64_t RangeStart = 0;
  std::int64_t RangeEnd = 0;
};

// Returns the wrapping int64 sum of the weights, the total that a draw value
// is taken modulo, or "total weight must be > 0" when it is not positive.
Result<std::int64_t> unlimitedTotalWeight(
    const std::vector<RewardItem>& rewards);
Result<std::int64_t> unlimitedTotalWeight(const RewardListText& rewards);

// unlimitedTotalWeight of a list whose wrapping sum of the weights (the last
// running end of walkUnlimitedRanges; 0 without entries) is `sum`.
Result<std::int64_t> unlimitedTotal(std::int64_t sum);

// Walks the cumulative ranges of entries of any form in list order and
// returns the first entry whose running end (wrapping int64) exceeds `rnd`,
// compared as signed numbers, after calling onWin(entry) with it. Returns
// Index == the number of entries, and calls nothing, when no end exceeds
// `rnd`, which the requirement rules out.
// Requires: 0 <= rnd < the wrapping sum of the weights.
template <typename Entries, typename OnWin>
UnlimitedWin pickUnlimitedEntry(const Entries& rewards, std::int64_t rnd,
                                OnWin onWin) {
  assert(rnd >= 0);
  UnlimitedWin win;
  win.Index =
      walkUnlimitedRanges(rewards, [&](std::size_t, const auto& entry,
                                       std::int64_t start, std::int64_t end) {
        if (rnd >= end) return false;
        win.RangeStart = start;
        win.RangeEnd = end;
        onWin(entry);
        return true;
      });
  return win;
}

// pickUnlimited over a parsed list: the winning entry and its range.
// Requires: 0 <= rnd < the wrapping sum of the weights.
UnlimitedWin pickUnlimited(const std::vector<RewardItem>& rewards,
                           std::int64_t rnd);

// Returns the draw value of an unlimited draw whose message (unlimitedMessage)
// has the DrawKey::Prefix `prefix`: drawValueOfPrefix(prefix, totalWeight),
// below the total. A caller that computes many prefixes at once picks each
// winner from it with pickUnlimited (pickUnlimitedEntry for a list of
// another form), as VerifyUnlimited does. Requires: totalWeight > 0.
std::int64_t unlimitedDrawValue(std::uint64_t prefix, std::int64_t totalWeight);

// Recomputes an unlimited draw: checkUnlimited, then a draw value below the
// total for unlimitedMessage, then pickUnlimited. The text shows the total,
// the random value, the winning range and the winner's name.
DrawResult VerifyUnlimited(std::string_view seedHex, std::int64_t issueID,
                           std::int64_t userID, std::string_view saltHex,
                           const std::vector<RewardItem>& rewards);

// The same draw on the entries of a reward list's text, read in place in
// two passes (the total, then the winner): the same result as on
// ParseRewardsString of the text, without holding the parsed list.
DrawResult VerifyUnlimited(std::string_view seedHex, std::int64_t issueID,
                           std::int64_t userID, std::string_view saltHex,
                           const RewardListText& rewards);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_UNLIMITED_H_

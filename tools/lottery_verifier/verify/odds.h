// Exact odds of an unlimited draw: how many of the possible draw values
// pick each entry of a reward list, and the probabilities they make.

#ifndef LOTTERY_VERIFIER_VERIFY_ODDS_H_
#define LOTTERY_VERIFIER_VERIFY_ODDS_H_

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/decimal.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

// The width of a draw value: the first eight bytes of an HMAC.
inline constexpr int kDrawValueBits = 64;

// The significant digits of probabilities and nominal shares.
inline constexpr int kOddsDigits = 17;

// One entry's share of the draw values.
struct EntryOdds {
  // The random values (value modulo the total) this entry wins: [Low, High),
  // within [0, total); Low == High for an entry that never wins.
  std::int64_t Low = 0;
  std::int64_t High = 0;
  // How many of the 2^bits draw values land in [Low, High) after the modulo.
  Uint128 Count = 0;

  bool operator==(const EntryOdds&) const = default;
};

// The odds of every entry of a list, in list order. The counts add up to
// 2^ValueBits.
struct UnlimitedOdds {
  std::int64_t TotalWeight = 0;  // > 0, wrapping as the draw computes it
  int ValueBits = kDrawValueBits;
  std::vector<EntryOdds> Entries;
};

// Returns the odds of the unlimited draw over `rewards` when its draw value
// is uniform over [0, 2^valueBits): the draw takes the value modulo the
// total weight and picks the first entry whose running end exceeds it (see
// pickUnlimited), so each entry wins the values from the highest running end
// before it (at least 0) up to its own end, clipped to the total. Fails as
// the draw does when the total weight is not positive (see
// unlimitedTotalWeight). A width below 64 is a scaled-down model for tests.
// Requires: 1 <= valueBits <= 64.
Result<UnlimitedOdds> ComputeUnlimitedOdds(
    const std::vector<RewardItem>& rewards, int valueBits = kDrawValueBits);

// Returns how many of the values [0, 2^valueBits) fall in [low, high) once
// taken modulo `total`: from the quotient and remainder of 2^valueBits by the
// total. Requires: 0 <= low <= high <= total, total >= 1,
// 1 <= valueBits <= 64.
Uint128 countValuesModulo(std::uint64_t total, std::uint64_t low,
                          std::uint64_t high, int valueBits);

// Calls visit(index, entry, odds) for each entry in list order with the
// EntryOdds that ComputeUnlimitedOdds gives it, keeping none: for a list of
// any form that walkUnlimitedRanges reads. Requires: total is the list's
// total weight, positive (see unlimitedTotalWeight); 1 <= valueBits <= 64.
template <typename Entries, typename Visit>
void walkUnlimitedOdds(const Entries& rewards, std::int64_t total,
                       int valueBits, Visit visit) {
  assert(total >= 1);
  // Values below `taken` went to earlier entries: their running ends.
  std::int64_t taken = 0;
  walkUnlimitedRanges(rewards, [&](std::size_t index, const auto& entry,
                                   std::int64_t, std::int64_t end) {
    const std::int64_t low = taken;
    const std::int64_t high = std::max(low, std::min(end, total));
    visit(index, entry,
          EntryOdds{
              low, high,
              countValuesModulo(static_cast<std::uint64_t>(total),
                                static_cast<std::uint64_t>(low),
                                static_cast<std::uint64_t>(high), valueBits)});
    taken = high;
    return false;
  });
}

// Appends Count / 2^ValueBits of entry `index` to kOddsDigits significant
// digits, exactly rounded (see appendRatio).
// Requires: index < odds.Entries.size().
void appendProbability(const UnlimitedOdds& odds, std::size_t index,
                       std::string* out);

// Appends count / 2^valueBits as appendProbability does.
// Requires: 1 <= valueBits <= 64.
void appendProbability(const Uint128& count, int valueBits, std::string* out);

// Returns the text appendProbability appends.
std::string formatProbability(const UnlimitedOdds& odds, std::size_t index);

// Returns Count / 2^ValueBits of entry `index` as the nearest double, for
// statistics. Requires: index < odds.Entries.size().
double probabilityValue(const UnlimitedOdds& odds, std::size_t index);

// Returns count / 2^valueBits as probabilityValue does.
double probabilityValue(const Uint128& count, int valueBits);

// Appends the nominal share weight / total to kOddsDigits significant
// digits, exactly rounded. Only positive weights have one.
// Requires: weight >= 1, total >= 1.
void appendNominal(std::int64_t weight, std::int64_t total, std::string* out);

// Returns the text appendNominal appends, or nothing when the weight is not
// positive. Requires: total >= 1.
std::optional<std::string> formatNominal(std::int64_t weight,
                                         std::int64_t total);

// Returns the largest relative difference |probability - nominal| / nominal
// over the entries with a positive weight, the differences taken exactly in
// integers and divided in floating point; nothing when no weight is
// positive. Requires: odds was computed for `rewards`.
std::optional<double> oddsBias(const std::vector<RewardItem>& rewards,
                               const UnlimitedOdds& odds);

// Returns the relative difference that oddsBias takes of one entry of
// `weight` winning `count` of the 2^valueBits values, out of `total`;
// nothing when the weight is not positive. The bias is the largest of them.
// Requires: total >= 1, 1 <= valueBits <= 64.
std::optional<double> entryBias(std::int64_t weight, const Uint128& count,
                                std::int64_t total, int valueBits);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_ODDS_H_

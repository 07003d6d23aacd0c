#include "tools/lottery_verifier/verify/odds.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

Uint128 valueSpace(int valueBits) { return Uint128{1} << valueBits; }

}  // namespace

Uint128 countValuesModulo(std::uint64_t total, std::uint64_t low,
                          std::uint64_t high, int valueBits) {
  assert(total >= 1 && low <= high && high <= total);
  assert(valueBits >= 1 && valueBits <= kDrawValueBits);
  const Uint128 space = valueSpace(valueBits);
  const Uint128 rounds = space / total;  // every value below total this often
  const std::uint64_t rest = static_cast<std::uint64_t>(space % total);
  // ... and those below the remainder once more.
  const std::uint64_t extra = rest > low ? std::min(high, rest) - low : 0;
  return Uint128{high - low} * rounds + extra;
}

Result<UnlimitedOdds> ComputeUnlimitedOdds(
    const std::vector<RewardItem>& rewards, int valueBits) {
  assert(valueBits >= 1 && valueBits <= kDrawValueBits);
  Result<std::int64_t> total = unlimitedTotalWeight(rewards);
  if (!total) return total.error();
  UnlimitedOdds odds{total.value(), valueBits, {}};
  odds.Entries.reserve(rewards.size());
  // Values below `taken` went to earlier entries: their running ends.
  std::int64_t taken = 0;
  walkUnlimitedRanges(rewards, [&](std::size_t, const RewardItem&, std::int64_t,
                                   std::int64_t end) {
    const std::int64_t low = taken;
    const std::int64_t high = std::max(low, std::min(end, odds.TotalWeight));
    odds.Entries.push_back(
        {low, high,
         countValuesModulo(static_cast<std::uint64_t>(odds.TotalWeight),
                           static_cast<std::uint64_t>(low),
                           static_cast<std::uint64_t>(high), valueBits)});
    taken = high;
    return false;
  });
  return odds;
}

void appendProbability(const UnlimitedOdds& odds, std::size_t index,
                       std::string* out) {
  assert(index < odds.Entries.size());
  appendRatio(odds.Entries[index].Count, valueSpace(odds.ValueBits),
              kOddsDigits, out);
}

std::string formatProbability(const UnlimitedOdds& odds, std::size_t index) {
  std::string text;
  appendProbability(odds, index, &text);
  return text;
}

double probabilityValue(const UnlimitedOdds& odds, std::size_t index) {
  assert(index < odds.Entries.size());
  return std::ldexp(static_cast<double>(odds.Entries[index].Count),
                    -odds.ValueBits);
}

void appendNominal(std::int64_t weight, std::int64_t total, std::string* out) {
  assert(weight >= 1 && total >= 1);
  appendRatio(static_cast<Uint128>(weight), static_cast<Uint128>(total),
              kOddsDigits, out);
}

std::optional<std::string> formatNominal(std::int64_t weight,
                                         std::int64_t total) {
  assert(total >= 1);
  if (weight <= 0) return std::nullopt;
  std::string text;
  appendNominal(weight, total, &text);
  return text;
}

std::optional<double> oddsBias(const std::vector<RewardItem>& rewards,
                               const UnlimitedOdds& odds) {
  assert(rewards.size() == odds.Entries.size());
  std::optional<double> bias;
  const auto total = static_cast<Uint128>(odds.TotalWeight);
  for (std::size_t i = 0; i < rewards.size(); ++i) {
    if (rewards[i].Weight <= 0) continue;
    // |count / 2^bits - weight / total| / (weight / total), over a common
    // denominator: both products stay below 2^127.
    const Uint128 got = odds.Entries[i].Count * total;
    const Uint128 nominal = static_cast<Uint128>(rewards[i].Weight)
                            << odds.ValueBits;
    const Uint128 difference = got > nominal ? got - nominal : nominal - got;
    const auto relative =
        static_cast<double>(static_cast<long double>(difference) /
                            static_cast<long double>(nominal));
    if (!bias || relative > *bias) bias = relative;
  }
  return bias;
}

}  // namespace lottery_verifier

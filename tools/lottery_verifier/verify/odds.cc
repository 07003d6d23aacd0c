/*
 * Turns a reward list into exact integer counts of winning draw values, and derives probabilities,
 * nominal shares and bias from them. ComputeUnlimitedOdds validates the total weight, then walks
 * the list while countValuesModulo sizes each entry's range. The formatting and bias functions
 * work on those counts, so rounding enters only when a result becomes decimal text or floating
 * point. Nothing here keeps state between calls.
 */
#include "tools/lottery_verifier/verify/odds.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

// Needs 128 bits because at the full width of 64 the result is 2^64, one more than a 64-bit
// integer holds.
Uint128 valueSpace(int valueBits) { return Uint128{1} << valueBits; }

}  // namespace

// With total 3 and 3 bits, the 8 values give 2 rounds and a rest of 2: [0, 1) gets 1 * 2 + 1 = 3
// (values 0, 3, 6) and [1, 3) gets 2 * 2 + 1 = 5, together 8 again.
Uint128 countValuesModulo(std::uint64_t total, std::uint64_t low,
                          std::uint64_t high, int valueBits) {
  assert(total >= 1 && low <= high && high <= total);
  assert(valueBits >= 1 && valueBits <= kDrawValueBits);
  const Uint128 space = valueSpace(valueBits);
  const Uint128 rounds = space / total;  // every value below total this often
  const std::uint64_t rest = static_cast<std::uint64_t>(space % total);
  // ... and those below the remainder once more.
  const std::uint64_t extra = rest > low ? std::min(high, rest) - low : 0;
  // Widened before multiplying: with total 1, `rounds` alone is already 2^64.
  return Uint128{high - low} * rounds + extra;
}

Result<UnlimitedOdds> ComputeUnlimitedOdds(
    const std::vector<RewardItem>& rewards, int valueBits) {
  assert(valueBits >= 1 && valueBits <= kDrawValueBits);
  Result<std::int64_t> total = unlimitedTotalWeight(rewards);
  if (!total) return total.error();
  UnlimitedOdds odds{total.value(), valueBits, {}};
  odds.Entries.reserve(rewards.size());
  // Runs only after the total is known to be positive, since the counts divide by it.
  walkUnlimitedOdds(
      rewards, odds.TotalWeight, valueBits,
      [&](std::size_t, const RewardItem&, const EntryOdds& entry) {
        odds.Entries.push_back(entry);
      });
  return odds;
}

void appendProbability(const UnlimitedOdds& odds, std::size_t index,
                       std::string* out) {
  assert(index < odds.Entries.size());
  appendProbability(odds.Entries[index].Count, odds.ValueBits, out);
}

void appendProbability(const Uint128& count, int valueBits, std::string* out) {
  assert(valueBits >= 1 && valueBits <= kDrawValueBits);
  appendRatio(count, valueSpace(valueBits), kOddsDigits, out);
}

std::string formatProbability(const UnlimitedOdds& odds, std::size_t index) {
  std::string text;
  appendProbability(odds, index, &text);
  return text;
}

double probabilityValue(const UnlimitedOdds& odds, std::size_t index) {
  assert(index < odds.Entries.size());
  return probabilityValue(odds.Entries[index].Count, odds.ValueBits);
}

double probabilityValue(const Uint128& count, int valueBits) {
  // Scaling by a power of two is exact here, so only the conversion of the count rounds.
  return std::ldexp(static_cast<double>(count), -valueBits);
}

void appendNominal(std::int64_t weight, std::int64_t total, std::string* out) {
  assert(weight >= 1 && total >= 1);
  appendRatio(static_cast<Uint128>(weight), static_cast<Uint128>(total),
              kOddsDigits, out);
}

std::optional<std::string> formatNominal(std::int64_t weight,
                                         std::int64_t total) {
  assert(total >= 1);
  // A negative weight would become a huge unsigned value in appendNominal's cast.
  if (weight <= 0) return std::nullopt;
  std::string text;
  appendNominal(weight, total, &text);
  return text;
}

std::optional<double> oddsBias(const std::vector<RewardItem>& rewards,
                               const UnlimitedOdds& odds) {
  assert(rewards.size() == odds.Entries.size());
  std::optional<double> bias;
  for (std::size_t i = 0; i < rewards.size(); ++i) {
    const std::optional<double> relative =
        entryBias(rewards[i].Weight, odds.Entries[i].Count, odds.TotalWeight,
                  odds.ValueBits);
    // Entries without a nominal share yield nothing and are skipped.
    if (relative && (!bias || *relative > *bias)) bias = relative;
  }
  return bias;
}

std::optional<double> entryBias(std::int64_t weight, const Uint128& count,
                                std::int64_t total, int valueBits) {
  assert(total >= 1 && valueBits >= 1 && valueBits <= kDrawValueBits);
  if (weight <= 0) return std::nullopt;
  // |count / 2^bits - weight / total| / (weight / total), over a common
  // denominator: both products stay below 2^127.
  const Uint128 got = count * static_cast<Uint128>(total);
  const Uint128 nominal = static_cast<Uint128>(weight) << valueBits;
  // The operands are unsigned, so the smaller is taken from the larger.
  const Uint128 difference = got > nominal ? got - nominal : nominal - got;
  // Weight 1 of total 3 with count 3 at 3 bits: |9 - 8| / 8 = 0.125. The divisor is nonzero
  // because the weight is at least 1.
  return static_cast<double>(static_cast<long double>(difference) /
                             static_cast<long double>(nominal));
}

}  // namespace lottery_verifier

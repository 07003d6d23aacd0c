// Fuzzes the exact odds of a reward list against the draw itself: on a
// 12-bit model every value, taken modulo the total and given to
// pickUnlimited, lands where the odds say; at 64 bits the counts add up to
// 2^64, each entry's interval follows the one before it and pickUnlimited
// gives its ends to it, and the probabilities are texts between 0 and 1.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/verify/odds.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lv = lottery_verifier;

namespace {

constexpr int kModelBits = 12;

void checkModel(const std::vector<lv::RewardItem>& rewards) {
  lv::Result<lv::UnlimitedOdds> odds =
      lv::ComputeUnlimitedOdds(rewards, kModelBits);
  if (!odds) std::abort();
  const auto total = static_cast<std::uint64_t>(odds.value().TotalWeight);
  std::vector<lv::Uint128> counts(rewards.size(), 0);
  for (std::uint64_t value = 0; value < (1u << kModelBits); ++value) {
    ++counts[lv::pickUnlimited(rewards,
                               static_cast<std::int64_t>(value % total))
                 .Index];
  }
  for (std::size_t i = 0; i < rewards.size(); ++i) {
    if (odds.value().Entries[i].Count != counts[i]) std::abort();
  }
}

void checkFullSpace(const std::vector<lv::RewardItem>& rewards) {
  lv::Result<lv::UnlimitedOdds> odds = lv::ComputeUnlimitedOdds(rewards);
  if (!odds) std::abort();
  const lv::UnlimitedOdds& got = odds.value();
  lv::Uint128 sum = 0;
  std::int64_t next = 0;
  for (std::size_t i = 0; i < got.Entries.size(); ++i) {
    const lv::EntryOdds& entry = got.Entries[i];
    if (entry.Low != next || entry.High < entry.Low) std::abort();
    if (entry.Low < entry.High &&
        (lv::pickUnlimited(rewards, entry.Low).Index != i ||
         lv::pickUnlimited(rewards, entry.High - 1).Index != i)) {
      std::abort();
    }
    next = entry.High;
    sum += entry.Count;
    const std::string probability = lv::formatProbability(got, i);
    if (probability != "1" && probability.rfind("0", 0) != 0) std::abort();
  }
  if (next != got.TotalWeight || sum != (lv::Uint128{1} << 64)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::vector<lv::RewardItem> rewards = lv::ParseRewardsString(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!lv::unlimitedTotalWeight(rewards)) {
    if (lv::ComputeUnlimitedOdds(rewards)) std::abort();
    return 0;
  }
  checkModel(rewards);
  checkFullSpace(rewards);
  return 0;
}

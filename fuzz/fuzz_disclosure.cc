// Fuzzes the reader of disclosed rates: any content is read or refused
// with a message, never a crash; every list read compares with its odds,
// and a disclosure of exactly its own rates has no mismatch.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/disclosure.h"

namespace lv = lottery_verifier;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  lv::Result<std::vector<lv::DisclosedList>> lists = lv::parseDisclosedRates(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!lists) {
    if (lists.error().Message.empty()) std::abort();
    return 0;
  }
  for (const lv::DisclosedList& list : lists.value()) {
    lv::Result<lv::UnlimitedOdds> odds = lv::ComputeUnlimitedOdds(list.Rewards);
    if (!odds) continue;
    for (const lv::RateMismatch& mismatch :
         lv::compareDisclosedRates(list, odds.value())) {
      if (mismatch.Exact.empty()) std::abort();
    }
    // The exact rates, disclosed as they are, hold.
    lv::DisclosedList exact = list;
    exact.Rates.clear();
    for (std::size_t i = 0; i < exact.Rewards.size(); ++i) {
      bool seen = false;
      for (const lv::DisclosedRate& rate : exact.Rates) {
        seen |= rate.ID == exact.Rewards[i].ID;
      }
      if (seen) continue;
      lv::Uint128 count = 0;
      for (std::size_t j = i; j < exact.Rewards.size(); ++j) {
        if (exact.Rewards[j].ID == exact.Rewards[i].ID) {
          count += odds.value().Entries[j].Count;
        }
      }
      const std::string text =
          lv::formatRatio(count, lv::Uint128{1} << 64, lv::kOddsDigits);
      exact.Rates.push_back({exact.Rewards[i].ID, std::stod(text), text});
    }
    if (!lv::compareDisclosedRates(exact, odds.value()).empty()) std::abort();
  }
  return 0;
}

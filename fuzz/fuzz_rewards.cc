// Fuzzes the reward-list parser: any text parses without failing, and every
// entry it yields can be written back and read again as the same entry.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/verify/rewards.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const lottery_verifier::RewardItem& item :
       lottery_verifier::ParseRewardsString(text)) {
    if (item.Weight != item.Count) std::abort();
    // Names never hold ',' or ':', so every entry survives a round trip
    // through the text form (white space inside "ID:name:number" is kept).
    std::string again = std::to_string(item.ID) + ":" + item.Name + ":" +
                        std::to_string(item.Weight);
    auto reparsed = lottery_verifier::ParseRewardsString(again);
    if (reparsed.size() != 1 || reparsed[0] != item) std::abort();
  }
  return 0;
}

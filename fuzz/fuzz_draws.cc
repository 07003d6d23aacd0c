// Fuzzes both draws on small inputs and checks what must hold between them:
// the one-slot trace equals the full shuffle on every slot, verify-ichiban's
// prize equals the table's, and an unlimited draw's winner is on the list and
// is the same drawn from the list's text in place.
//
// Input: one byte of seed length, the seed, eight bytes of issue ID (also
// the user ID), then the reward list text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lv = lottery_verifier;

namespace {

constexpr std::uint64_t kMaxFuzzSlots = 300;

void checkIchiban(const std::string& seedHex, std::int64_t issue,
                  const std::vector<lv::RewardItem>& rewards) {
  lv::Result<std::uint64_t> size = lv::poolSize(rewards);
  if (!size.has_value() || size.value() > kMaxFuzzSlots) return;
  std::uint64_t n = size.value();
  lv::DrawKey key(lv::decodeHex(seedHex).Bytes);
  std::vector<std::uint32_t> table = lv::expandSlots(rewards);
  lv::shuffleSlots<std::uint32_t>(key, issue, table);
  for (std::uint64_t s = 0; s < n; ++s) {
    std::uint64_t origin = lv::traceSlot(key, issue, n, s);
    if (lv::rewardAtPosition(rewards, origin) != table[s]) std::abort();
    lv::DrawResult got = lv::VerifyIchiban(
        seedHex, issue, static_cast<std::int64_t>(s + 1), rewards);
    if (got.Failure || got.RewardID != rewards[table[s]].ID) std::abort();
  }
}

void checkUnlimited(const std::string& seedHex, std::int64_t id,
                    std::string_view text,
                    const std::vector<lv::RewardItem>& rewards) {
  lv::DrawResult got = lv::VerifyUnlimited(seedHex, id, id, seedHex, rewards);
  lv::DrawResult inPlace =
      lv::VerifyUnlimited(seedHex, id, id, seedHex, lv::RewardListText(text));
  if (inPlace.RewardID != got.RewardID || inPlace.Text != got.Text ||
      inPlace.Failure.has_value() != got.Failure.has_value() ||
      (got.Failure && inPlace.Failure->Message != got.Failure->Message)) {
    std::abort();
  }
  if (got.Failure) {
    if (got.RewardID != 0 || !got.Text.empty()) std::abort();
    return;
  }
  bool listed = false;
  for (const lv::RewardItem& item : rewards) listed |= item.ID == got.RewardID;
  if (!listed || got.Text.rfind("Total Weight: ", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 9) return 0;
  std::size_t seedLength = data[0] % 70;
  if (size < 1 + seedLength + 8) return 0;
  std::string seedHex = lv::encodeHex({data + 1, seedLength});
  std::uint64_t bits;
  std::memcpy(&bits, data + 1 + seedLength, 8);
  auto issue = static_cast<std::int64_t>(bits);
  std::string_view text(reinterpret_cast<const char*>(data + 9 + seedLength),
                        size - 9 - seedLength);
  std::vector<lv::RewardItem> rewards = lv::ParseRewardsString(text);
  checkIchiban(seedHex, issue, rewards);
  checkUnlimited(seedHex, issue, text, rewards);
  return 0;
}

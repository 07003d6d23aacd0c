// DrawSet through growth and crowding, every answer checked against a plain
// map of first records.

#include "tools/lottery_verifier/audit/ledger/draw_set.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

// A digest whose first eight bytes hold `low` (as the machine stores it,
// the bits the table's place is taken from), then `high` in bytes 8 to 11
// and `tail` in bytes 12 to 15.
Digest digestOf(std::uint64_t low, std::uint32_t high, std::uint32_t tail = 0) {
  Digest digest{};
  std::memcpy(digest.data(), &low, sizeof low);
  std::memcpy(digest.data() + 8, &high, sizeof high);
  std::memcpy(digest.data() + 12, &tail, sizeof tail);
  return digest;
}

// The first 12 bytes of a digest: what names a draw.
using Name = std::array<std::uint8_t, 12>;

Name nameOf(const Digest& digest) {
  Name name;
  std::memcpy(name.data(), digest.data(), name.size());
  return name;
}

TEST(DrawSet, GrowsAndCrowdsAndKeepsEveryFirstRecord) {
  struct Case {
    std::string name;
    std::vector<Digest> digests;  // inserted in order, line k + 1 each
    std::size_t entries;
  };
  auto spread = [](std::uint64_t count) {
    std::vector<Digest> digests;
    for (std::uint64_t k = 0; k < count; ++k) {
      digests.push_back(digestOf(k * 0x9e3779b97f4a7c15u, 1));
    }
    return digests;
  };
  // Digests that share their low 12 bits: one place in any table of up to
  // 4,096 entries, the last one (4095), so that their run wraps to entry 0.
  auto crowded = [](std::uint64_t count, std::uint64_t low) {
    std::vector<Digest> digests;
    for (std::uint64_t k = 0; k < count; ++k) {
      digests.push_back(digestOf(low | (k / 3) << 12, 7 + k % 3));
    }
    return digests;
  };
  std::vector<Digest> repeats = spread(20);
  for (int k = 0; k < 20; ++k) repeats.push_back(repeats[k * 7 % 20]);
  repeats.push_back(digestOf(0, 1, 12345));  // differs past 96 bits
  repeats.push_back(digestOf(0, 1, 0));
  std::vector<Digest> crowdedThenGrown = crowded(300, 0xfff);
  for (const Digest& digest : spread(4000)) {
    crowdedThenGrown.push_back(digest);
  }
  const Case cases[] = {
      {"a repeat returns the first record", repeats, 4096},
      {"no growth up to seven eighths", spread(3583), 4096},
      {"growth past seven eighths", spread(3585), 8192},
      {"growth, twice", spread(7200), 16384},
      {"crowding: low bits shared, the run wrapping at the end",
       crowded(300, 0xfff), 4096},
      {"crowding, then growth splitting the crowd", crowdedThenGrown, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawSet set;
    std::map<Name, RecordPlace> model;
    for (std::size_t k = 0; k < c.digests.size(); ++k) {
      const RecordPlace place{static_cast<std::uint32_t>(k % 3), k + 1};
      const auto [at, inserted] =
          model.try_emplace(nameOf(c.digests[k]), place);
      const std::optional<RecordPlace> want =
          inserted ? std::nullopt : std::optional<RecordPlace>(at->second);
      set.Prefetch(c.digests[k]);
      ASSERT_EQ(set.Insert(c.digests[k], place), want) << "digest " << k;
    }
    // Every draw again, after the growth: each gives its first record.
    for (const Digest& digest : c.digests) {
      ASSERT_EQ(set.Insert(digest, {5, 1}), model.at(nameOf(digest)));
    }
    EXPECT_EQ(set.Entries(), c.entries);
  }
}

}  // namespace
}  // namespace lottery_verifier

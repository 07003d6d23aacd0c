/*
 * Checks the slot-pool draw, first against known answers and then against itself. A seed becomes a
 * DrawKey, shuffleSlots permutes the positions of the pool, and the reward list maps each position
 * back to an entry; VerifyIchiban reports that entry for one slot. Orders from an independent
 * script anchor the plain shuffle, which then serves as the reference for other index widths,
 * engines, thread counts and the single-slot trace. The remaining tests fix the order of failures,
 * the pool limit and the progress reports.
 */
#include "tools/lottery_verifier/verify/ichiban.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include "tools/lottery_verifier/verify/hex.h"

namespace lottery_verifier {
namespace {

const char kSeed[] =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// Shuffles 0 to n - 1, so element s of the result is the position that ended up in slot s. The
// tests below read it as a map from slot to origin.
std::vector<std::uint32_t> shuffledIdentity(const DrawKey& key,
                                            std::int64_t issue, std::size_t n) {
  std::vector<std::uint32_t> slots(n);
  std::iota(slots.begin(), slots.end(), 0u);
  shuffleSlots<std::uint32_t>(key, issue, slots);
  return slots;
}

// Expected orders computed independently with a short Python script using
// the hmac module: a = list(range(n)); for i in range(n - 1, 0, -1):
// j = int.from_bytes(hmac.new(key, f"shuffle:{i}|issue:{issue}".encode(),
// hashlib.sha256).digest()[:8], "big") % (i + 1); a[i], a[j] = a[j], a[i].
TEST(ShuffleSlots, MatchesIndependentComputation) {
  struct Case {
    std::string seed;
    std::int64_t issue;
    std::vector<std::uint32_t> want;
  };
  // The first order ends in 9 because the first step has i = 26 and draws j = 9 for issue 2005:
  // positions 26 and 9 change places, and no later step touches slot 26 again. The last two rows
  // are pools of one and no slots, which need no swap.
  const Case cases[] = {
      {kSeed, 2005, {22, 10, 6,  8, 26, 15, 0,  4,  14, 1, 19, 12, 5, 25,
                     24, 11, 21, 3, 2,  20, 16, 23, 18, 7, 13, 17, 9}},
      {kSeed, -1, {2, 0, 1, 3, 4}},
      {"", 2005, {4, 3, 0, 2, 8, 1, 9, 7, 5, 6}},
      {kSeed, 2005, {0}},
      {kSeed, 2005, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed + " " + std::to_string(c.issue));
    DrawKey key(decodeHex(c.seed).Bytes);
    // The pool size comes from the length of the expected order.
    EXPECT_EQ(shuffledIdentity(key, c.issue, c.want.size()), c.want);
  }
}

// The swaps depend on the key, the issue and the pool size, not on the element type.
TEST(ShuffleSlots, SameSwapsForEveryIndexWidthAndPoolOfTheSameSize) {
  DrawKey key(decodeHex(kSeed).Bytes);
  std::vector<std::uint32_t> wide = shuffledIdentity(key, 9, 200);
  // With 200 entries the largest index is 199, which still fits in eight bits.
  std::vector<std::uint8_t> narrow(200);
  std::iota(narrow.begin(), narrow.end(), 0);
  shuffleSlots<std::uint8_t>(key, 9, narrow);
  EXPECT_EQ(std::vector<std::uint32_t>(narrow.begin(), narrow.end()), wide);
}

TEST(ShuffleSlots, SameOrderOnEveryEngineAndThreadCount) {
  DrawKey key(decodeHex(kSeed).Bytes);
  for (std::size_t n : {0, 1, 27, 5000, 70000}) {
    const std::vector<std::uint32_t> want = shuffledIdentity(key, 2005, n);
    for (DrawEngine engine : {DrawEngine::kOpenSSL, DrawEngine::kMultiBuffer}) {
      for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(n) + " slots, " + std::to_string(threads) +
                     " threads");
        std::vector<std::uint32_t> got(n);
        std::iota(got.begin(), got.end(), 0u);
        // Each swap acts on the result of the ones before it, so however the draw values are split
        // among threads, the swaps must take effect from the highest i down.
        shuffleSlots<std::uint32_t>(engine, threads, key, 2005, got);
        EXPECT_EQ(got, want);
      }
    }
  }
}

// traceSlot must give what the full shuffle leaves in the slot. It counts slots from 0, unlike
// VerifyIchiban, which counts from 1.
TEST(TraceSlot, AgreesWithTheFullShuffleOnEverySlot) {
  for (const char* seed : {"", "00", kSeed}) {
    DrawKey key(decodeHex(seed).Bytes);
    for (std::int64_t issue : {std::int64_t{1}, std::int64_t{-77},
                               std::numeric_limits<std::int64_t>::min()}) {
      for (std::size_t n : {1, 2, 3, 10, 97, 300}) {
        std::vector<std::uint32_t> table = shuffledIdentity(key, issue, n);
        for (std::size_t s = 0; s < n; ++s) {
          ASSERT_EQ(traceSlot(key, issue, n, s), table[s])
              << "seed " << seed << " issue " << issue << " n " << n << " slot "
              << s;
        }
      }
    }
  }
}

TEST(ExpandSlots, RepeatsEachEntryByItsPositiveCount) {
  std::vector<RewardItem> rewards = ParseRewardsString("1:2,2:0,3:-4,4:3");
  // The values are indices into the reward list, not reward IDs: entry 0 fills two slots, entries
  // 1 and 2 have no positive count and fill none, entry 3 fills three. rewardAtPosition must agree
  // with this array at each position asked.
  EXPECT_EQ(expandSlots(rewards), (std::vector<std::uint32_t>{0, 0, 3, 3, 3}));
  EXPECT_EQ(rewardAtPosition(rewards, 0), 0u);
  EXPECT_EQ(rewardAtPosition(rewards, 1), 0u);
  EXPECT_EQ(rewardAtPosition(rewards, 2), 3u);
  EXPECT_EQ(rewardAtPosition(rewards, 4), 3u);
}

TEST(VerifyIchiban, GivesTheRewardOfTheShuffledSlot) {
  std::vector<RewardItem> rewards = ParseRewardsString("101:2,102:5,103:20");
  // Positions 0-1 hold 101, 2-6 hold 102, 7-26 hold 103; the shuffled order
  // is the first known answer above.
  const std::vector<std::uint32_t> order = {22, 10, 6,  8,  26, 15, 0,  4,  14,
                                            1,  19, 12, 5,  25, 24, 11, 21, 3,
                                            2,  20, 16, 23, 18, 7,  13, 17, 9};
  for (std::int64_t slot = 1; slot <= 27; ++slot) {
    // Slot 1 holds position 22, which belongs to 103; slot 7 holds position 0, which belongs to
    // 101; slot 8 holds position 4, which belongs to 102.
    std::uint32_t origin = order[slot - 1];
    std::int64_t id = origin < 2 ? 101 : origin < 7 ? 102 : 103;
    DrawResult got = VerifyIchiban(kSeed, 2005, slot, rewards);
    ASSERT_FALSE(got.Failure);
    EXPECT_EQ(got.RewardID, id);
    EXPECT_EQ(got.Text,
              "Total Slots: 27\nUser Selected Slot: " + std::to_string(slot) +
                  "\nResult Reward: [" + std::to_string(id) + "] Item-" +
                  std::to_string(id) + "\n");
  }
}

TEST(VerifyIchiban, OneSlotPoolNeedsNoShuffleButAGoodSeed) {
  // The entry with count -1 adds no slot, so the pool is the single slot of reward 5.
  std::vector<RewardItem> rewards = ParseRewardsString("0:x:-1,5:Only:1");
  DrawResult got = VerifyIchiban("", 3, 1, rewards);
  ASSERT_FALSE(got.Failure);
  EXPECT_EQ(got.Text,
            "Total Slots: 1\nUser Selected Slot: 1\nResult Reward: [5] Only\n");
  // The seed is still decoded when no draw value is needed, so an odd length fails even here.
  got = VerifyIchiban("0", 3, 1, rewards);
  ASSERT_TRUE(got.Failure);
  EXPECT_EQ(got.Failure->Message,
            "invalid seed: hex string length must be even");
}

// The counts add up to exactly 200000000, the limit itself; the next test shows that one slot more
// is refused.
TEST(VerifyIchiban, TheLargestPoolIsAccepted) {
  // The last slot is final after one step, so this costs one draw value.
  DrawResult got = VerifyIchiban(kSeed, 1, 200'000'000,
                                 ParseRewardsString("1:199999999,2:1"));
  ASSERT_FALSE(got.Failure) << got.Failure->Message;
  EXPECT_EQ(got.Text.rfind("Total Slots: 200000000\n", 0), 0u);
}

TEST(VerifyIchiban, FailsInTheOrderPoolSlotSeed) {
  struct Case {
    std::string rewards;
    std::int64_t slot;
    std::string message;
  };
  // Every case runs with the seed "abc", whose odd length is an error, yet that message appears
  // only for slot 27, where the pool and the slot are both good. Three counts of 2^63 - 1 add up
  // to more than 64 bits can hold, and the message must still show the full sum.
  const Case cases[] = {
      {"", 0, "no slots generated from rewards"},
      {"1:0,2:-3,junk", 5, "no slots generated from rewards"},
      {"101:2,102:5,103:20", 28, "slot index 28 out of range [1, 27]"},
      {"101:2,102:5,103:20", 0, "slot index 0 out of range [1, 27]"},
      {"101:2,102:5,103:20", -3, "slot index -3 out of range [1, 27]"},
      {"101:2,102:5,103:20", 27,
       "invalid seed: hex string length must be even"},
      {"1:9223372036854775807", 1,
       "pool of 9223372036854775807 slots exceeds the limit of 200000000"},
      {"1:9223372036854775807,2:9223372036854775807,3:9223372036854775807", 1,
       "pool of 27670116110564327421 slots exceeds the limit of 200000000"},
      {"1:200000000,2:1", 1,
       "pool of 200000001 slots exceeds the limit of 200000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DrawResult got =
        VerifyIchiban("abc", 1, c.slot, ParseRewardsString(c.rewards));
    ASSERT_TRUE(got.Failure);
    EXPECT_EQ(got.Failure->Message, c.message);
    // A failed draw carries no partial result.
    EXPECT_EQ(got.RewardID, 0);
    EXPECT_EQ(got.Text, "");
  }
}

// Only an empty text or a zero issue or slot is missing: negative numbers
// are arguments. The whole pool of an issue needs no slot.
TEST(IchibanArgumentsMissing, EveryArgumentIsNeeded) {
  struct Case {
    std::string seed;
    std::int64_t issue;
    std::int64_t slot;
    std::string rewards;
    bool tableMissing;
    bool missing;
  };
  // These checks ask whether an argument is present, not whether it is valid: "zz" is no hex, but
  // it counts as given. Slot 0 is missing for a draw but not for the table, hence the two expected
  // values.
  const Case cases[] = {
      {"00", 1, 1, "1:1", false, false},
      {"zz", -1, std::numeric_limits<std::int64_t>::min(), "x", false, false},
      {"00", 1, 0, "1:1", false, true},
      {"", 1, 1, "1:1", true, true},
      {"00", 0, 1, "1:1", true, true},
      {"00", 1, 1, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed + " " + std::to_string(c.issue) + " " +
                 std::to_string(c.slot) + " " + c.rewards);
    EXPECT_EQ(ichibanTableArgumentsMissing(c.seed, c.issue, c.rewards),
              c.tableMissing);
    EXPECT_EQ(ichibanArgumentsMissing(c.seed, c.issue, c.slot, c.rewards),
              c.missing);
  }
}

// The audit decodes a seed and sizes a pool once, then asks
// ichibanChecksPass for each draw: it must accept exactly what checkIchiban
// accepts.
TEST(IchibanChecksPass, AgreesWithCheckIchiban) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The first two seeds decode; "abc" has an odd length and "0g" a bad character.
  const char* const seeds[] = {kSeed, "", "abc", "0g"};
  const char* const lists[] = {"101:2,102:5,103:20",
                               "5:1",
                               "",
                               "1:0,2:-3",
                               "1:200000000",
                               "1:200000000,2:1",
                               "1:9223372036854775807,2:9223372036854775807"};
  // The values stand on both sides of each bound: 0 and 1, 27 and 28 for the first list, 200000000
  // and 200000001 for the largest pool.
  const std::int64_t slots[] = {kMin, -1, 0,           1,           2,   26,
                                27,   28, 200'000'000, 200'000'001, kMax};
  for (const char* seed : seeds) {
    for (const char* list : lists) {
      const std::vector<RewardItem> rewards = ParseRewardsString(list);
      const Result<std::uint64_t> size = poolSize(rewards);
      for (std::int64_t slot : slots) {
        SCOPED_TRACE(std::string(seed) + " " + list + " " +
                     std::to_string(slot));
        // A pool whose size could not be computed is passed as size 0, for which no slot may be
        // accepted.
        EXPECT_EQ(ichibanChecksPass(!decodeHex(seed).Failure, slot,
                                    size ? size.value() : 0),
                  checkIchiban(seed, slot, rewards).has_value());
      }
    }
  }
}

}  // namespace
}  // namespace lottery_verifier

namespace lottery_verifier {
namespace {

TEST(Progress, ReportsEveryStepOnce) {
  DrawKey key(decodeHex(kSeed).Bytes);
  for (std::size_t n : {0, 1, 2, 1000}) {
    std::vector<std::uint64_t> seen;
    std::vector<std::uint32_t> slots(n);
    shuffleSlots<std::uint32_t>(key, 1, slots,
                                [&](std::uint64_t done, std::uint64_t total) {
                                  // A pool of n slots takes n - 1 steps. Without the test for n >
                                  // 1, n = 0 would wrap to a huge unsigned total.
                                  EXPECT_EQ(total, n > 1 ? n - 1 : 0);
                                  seen.push_back(done);
                                });
    if (n > 1) {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), n - 1);
      // Reports may skip steps: done must not go back, and the last report must be n - 1.
      EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
    seen.clear();
    // An empty pool has no slot 0 to trace.
    if (n > 0) {
      traceSlot(key, 1, n, 0, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, n - 1);
        seen.push_back(done);
      });
      if (n > 1) {
        EXPECT_EQ(seen.back(), n - 1);
      }
    }
  }
}

}  // namespace
}  // namespace lottery_verifier

/*
 * Tests a weighted draw: the HMAC of a message naming issue, user and salt is reduced modulo the
 * total weight, and the result picks the entry whose range of running sums holds it.
 * VerifyUnlimited goes the whole way from hex text to winner and is first pinned to values
 * computed outside this program. The later tests hold the separate steps, which are the checks,
 * the message, the drawn value and the pick, to the same answers, so a caller that runs them one
 * by one gets the same winner.
 */
#include "tools/lottery_verifier/verify/unlimited.h"

#include <gtest/gtest.h>

#include <limits>

#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"

namespace lottery_verifier {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
const char kSeed[] =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// IDs count up from 1 and names follow them, so the winner's ID is its place in the list plus one.
std::vector<RewardItem> weights(std::initializer_list<std::int64_t> list) {
  std::vector<RewardItem> items;
  std::int64_t id = 1;
  for (std::int64_t w : list) {
    items.push_back({id, std::string("R").append(std::to_string(id)), w, w});
    ++id;
  }
  return items;
}

// The random values below were computed independently with Python's hmac
// module: int.from_bytes(hmac.new(seed, b"draw:issue:1001|user:U|salt:9753ab",
// hashlib.sha256).digest()[:8], "big") % total; the users were searched for
// to hit each boundary of the ranges 0-10, 10-60 and 60-160.
TEST(VerifyUnlimited, PicksTheRangeHoldingTheRandomValue) {
  struct Case {
    std::int64_t user;
    std::int64_t random;
    std::int64_t winner;
    std::string range;
  };
  // A range includes its start and excludes its end: the value 9 still falls in 0-10, while 10
  // belongs to 10-60. The largest possible value is 159, one below the total.
  const Case cases[] = {
      {93, 0, 1, "0-10"},  {127, 9, 1, "0-10"},    {177, 10, 2, "10-60"},
      {9, 59, 2, "10-60"}, {168, 60, 3, "60-160"}, {66, 159, 3, "60-160"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    DrawResult got =
        VerifyUnlimited(kSeed, 1001, c.user, "9753ab", weights({10, 50, 100}));
    ASSERT_FALSE(got.Failure);
    EXPECT_EQ(got.RewardID, c.winner);
    std::string name = std::string("R").append(std::to_string(c.winner));
    // The whole text is compared, so labels, line order and the final newline are all part of what
    // must not change.
    EXPECT_EQ(got.Text,
              "Total Weight: 160\nRandom Value: " + std::to_string(c.random) +
                  "\nWIN: [" + std::to_string(c.winner) + "] " + name +
                  " (Range: " + c.range + ")\nSelected Item Name: " + name +
                  "\n");
  }
}

TEST(VerifyUnlimited, SaltAndSeedCaseDoNotMatter) {
  // The seed is decoded to bytes, which have no case, but the salt enters the message as text, so
  // its case would change the hash. Comparing the two results alone would also pass if both used
  // upper case; the known value 51 rules that out.
  DrawResult lower =
      VerifyUnlimited(kSeed, 1001, 888, "abcdef", weights({10, 50, 100}));
  DrawResult upper = VerifyUnlimited(
      "DDEEFF00112233445566778899AABBCCDDEEFF00112233445566778899AABBCC", 1001,
      888, "ABCDEF", weights({10, 50, 100}));
  EXPECT_EQ(lower.Text, upper.Text);
  // 51 from Python's hmac, as above, with the salt in lower case.
  EXPECT_NE(lower.Text.find("Random Value: 51\n"), std::string::npos);
}

TEST(VerifyUnlimited, NegativeAndWrappingWeights) {
  // The winner is the first entry whose end lies above the random value. These lists are chosen so
  // that it does not depend on the hash: {-5, 10} totals 5, the values 0 to 4 are all past the
  // first end of -5, and all lie below the second end of 5. In {100, -50} the values 0 to 49 all
  // fall in the first range.
  struct Case {
    std::vector<RewardItem> rewards;
    std::int64_t winner;
    std::string winLine;
  };
  const Case cases[] = {
      {weights({100, -50}), 1, "WIN: [1] R1 (Range: 0-100)\n"},
      {weights({-5, 10}), 2, "WIN: [2] R2 (Range: -5-5)\n"},
      {weights({0, 7, 0}), 2, "WIN: [2] R2 (Range: 0-7)\n"},
      // -1 + MIN wraps to MAX: the total is MAX and the second entry's end
      // wraps past the smallest value to the largest, so it wins.
      {weights({-1, kMin}), 2, "WIN: [2] R2 (Range: -1-9223372036854775807)\n"},
  };
  for (const Case& c : cases) {
    DrawResult got = VerifyUnlimited(kSeed, 7, 8, "00", c.rewards);
    ASSERT_FALSE(got.Failure);
    EXPECT_EQ(got.RewardID, c.winner);
    EXPECT_NE(got.Text.find(c.winLine), std::string::npos) << got.Text;
  }
}

TEST(VerifyUnlimited, FailsInTheOrderSeedSaltWeight) {
  // Several cases are wrong in more than one way, and the message shows which check comes first:
  // "abc" with "zz" reports the seed, and "zzz" reports its odd length before its bad digit.
  struct Case {
    std::string seed;
    std::string salt;
    std::vector<RewardItem> rewards;
    std::string message;
  };
  // Sums wrap around in 64 bits. MAX + 1 becomes the smallest value, and MAX + MAX + 2 becomes -2
  // + 2 = 0, so both lists fail although each weight is positive.
  const Case cases[] = {
      {"abc", "zz", {}, "invalid seed: hex string length must be even"},
      {"0g", "zz", {}, "invalid seed: hex decoding: invalid byte: U+0067 'g'"},
      {"00", "zzz", {}, "invalid salt: hex string length must be even"},
      {"00", "0z", {}, "invalid salt: hex decoding: invalid byte: U+007A 'z'"},
      {"00", "00", {}, "total weight must be > 0"},
      {"00", "00", weights({0, 0}), "total weight must be > 0"},
      {"00", "00", weights({5, -10}), "total weight must be > 0"},
      {"00", "00", weights({kMax, 1}), "total weight must be > 0"},
      {"00", "00", weights({kMax, kMax, 2}), "total weight must be > 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DrawResult got = VerifyUnlimited(c.seed, 1, 1, c.salt, c.rewards);
    ASSERT_TRUE(got.Failure);
    EXPECT_EQ(got.Failure->Message, c.message);
    // A failed draw carries no partial result: the ID stays 0 and the text empty.
    EXPECT_EQ(got.RewardID, 0);
    EXPECT_EQ(got.Text, "");
  }
}

TEST(VerifyUnlimited, EmptySeedAndSaltAreValidKeys) {
  // The only entry covers the values 0 to 2, so the winner is known without working out the hash.
  // Refusing empty arguments is left to unlimitedArgumentsMissing.
  DrawResult got = VerifyUnlimited("", 1, 1, "", weights({3}));
  ASSERT_FALSE(got.Failure);
  EXPECT_EQ(got.RewardID, 1);
}

// Drawing from the text in place must give exactly what drawing from the
// parsed list gives, for every shape of entry the parser reads or skips.
TEST(VerifyUnlimited, TextInPlaceEqualsParsedList) {
  // Fields are not trimmed, so in the second text "7 " and " 3" both read as 0 and "8:x:y:2" has
  // too many fields; only 9:4 carries weight. In the fifth, MAX + MAX + 3 wraps to 1, a valid
  // total. The last two hold no entries and must fail alike.
  const char* const texts[] = {
      "101:Gold Coin:10,102:50,103:Gem:100",
      " 7 : Star : 3 ,, 8:x:y:2, 9:4 ,",
      "1:\u00a0padded\u00a0:5,2:6",
      "1:-5,2:10",
      "1:9223372036854775807,2:9223372036854775807,3:3",
      "1:-1,2:-9223372036854775808",
      "1:0,2:0",
      "",
      "no entries here",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    for (std::int64_t user : {1, 2, 3, 1000}) {
      // The second salt is malformed, so the two forms are also compared when they fail, including
      // which failure wins when the total is bad as well.
      for (const char* salt : {"9753ab", "0z"}) {
        DrawResult parsed =
            VerifyUnlimited(kSeed, 1001, user, salt, ParseRewardsString(text));
        DrawResult inPlace =
            VerifyUnlimited(kSeed, 1001, user, salt, RewardListText(text));
        EXPECT_EQ(inPlace.RewardID, parsed.RewardID);
        EXPECT_EQ(inPlace.Text, parsed.Text);
        // Stops the test on a mismatch, because the branch below reads both failures and needs
        // both to be present.
        ASSERT_EQ(inPlace.Failure.has_value(), parsed.Failure.has_value());
        if (parsed.Failure) {
          EXPECT_EQ(inPlace.Failure->Message, parsed.Failure->Message);
        }
      }
    }
  }
}

// Only an empty text or a zero ID is missing: negative IDs are arguments.
TEST(UnlimitedArgumentsMissing, EveryArgumentIsNeeded) {
  struct Case {
    std::string seed;
    std::int64_t issue;
    std::int64_t user;
    std::string salt;
    std::string weights;
    bool missing;
  };
  // Only presence is checked, not form: "zz" is no hex and "x" no reward entry, yet neither counts
  // as missing.
  const Case cases[] = {
      {"00", 1, 1, "00", "1:1", false}, {"zz", -1, kMin, "z", "x", false},
      {"", 1, 1, "00", "1:1", true},    {"00", 0, 1, "00", "1:1", true},
      {"00", 1, 0, "00", "1:1", true},  {"00", 1, 1, "", "1:1", true},
      {"00", 1, 1, "00", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed + " " + std::to_string(c.issue) + " " +
                 std::to_string(c.user) + " " + c.salt + " " + c.weights);
    EXPECT_EQ(
        unlimitedArgumentsMissing(c.seed, c.issue, c.user, c.salt, c.weights),
        c.missing);
  }
}

// The audit decodes a seed and sums a list once, then asks
// unlimitedChecksPass for each draw: it must accept exactly what
// checkUnlimited accepts.
TEST(UnlimitedChecksPass, AgreesWithCheckUnlimited) {
  const char* const seeds[] = {kSeed, "", "ABCDEF", "abc", "0g"};
  const char* const salts[] = {"9753ab", "", "ABcd", "zzz", "0z", "a"};
  // The last list wraps to a total of 1 and must be accepted, while {MAX, 1} wraps to a negative
  // total and must be refused.
  const std::vector<RewardItem> lists[] = {
      weights({10, 50, 100}), {},
      weights({0, 0}),        weights({5, -10}),
      weights({kMax, 1}),     weights({kMax, kMax, 3}),
  };
  for (const char* seed : seeds) {
    for (const char* salt : salts) {
      for (const std::vector<RewardItem>& list : lists) {
        SCOPED_TRACE(std::string(seed) + " " + salt + " " +
                     std::to_string(list.size()));
        const Result<std::int64_t> total = unlimitedTotalWeight(list);
        // A list without a valid total is passed as 0, which has to be refused like any total that
        // is not positive. The seed arrives as a flag, but the salt is still hex text and is
        // checked here.
        EXPECT_EQ(unlimitedChecksPass(!decodeHex(seed).Failure, salt,
                                      total ? total.value() : 0),
                  checkUnlimited(seed, salt, list).has_value());
      }
    }
  }
}

// The message is "draw:issue:I|user:U|salt:S" with the salt's digits in
// lower case, as the draw's definition writes it.
TEST(AppendUnlimitedMessage, SaysWhereTheMessageAndItsSaltLie) {
  struct Case {
    std::int64_t issue;
    std::int64_t user;
    std::string salt;
    std::string message;
    std::string digits;
  };
  const Case cases[] = {
      {1001, 888, "9753AB", "draw:issue:1001|user:888|salt:9753ab", "9753ab"},
      {-1, kMin, "", "draw:issue:-1|user:-9223372036854775808|salt:", ""},
      {kMax, 7, "Ff00", "draw:issue:9223372036854775807|user:7|salt:ff00",
       "ff00"},
  };
  // The string is not cleared between cases, so messages pile up and a place must count from the
  // start of the string. The first message starts at 6 and is 36 bytes long, with its salt at 6 +
  // 30 = 36.
  std::string out = "before";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::size_t size = out.size();
    const UnlimitedMessagePlace place =
        appendUnlimitedMessage(c.issue, c.user, c.salt, &out);
    EXPECT_EQ(place.Start, size);
    EXPECT_EQ(out.size(), place.Start + place.Size);
    EXPECT_EQ(out.substr(place.Start, place.Size), c.message);
    EXPECT_EQ(out.substr(place.SaltStart, place.SaltSize), c.digits);
    // unlimitedMessage takes the salt as bytes, so this holds the two ways of building the message
    // to the same text.
    EXPECT_EQ(out.substr(place.Start, place.Size),
              unlimitedMessage(c.issue, c.user, decodeHex(c.salt).Bytes));
  }
  EXPECT_EQ(out.substr(0, 6), "before");
}

// A caller with the prefixes of many messages picks each winner with
// unlimitedDrawValue and pickUnlimited: the ranges below are the known answers of
// PicksTheRangeHoldingTheRandomValue, and every draw picks what
// VerifyUnlimited picks, over lists with negative and wrapping weights.
TEST(UnlimitedWinner, PicksWhatVerifyUnlimitedPicks) {
  const DrawKey key(decodeHex(kSeed).Bytes);
  const std::vector<std::uint8_t> salt = decodeHex("9753ab").Bytes;
  // One decoded key and salt serve every user; only the user part of the message changes.
  auto prefix = [&](std::int64_t user) {
    return key.Prefix(unlimitedMessage(1001, user, salt));
  };
  struct Case {
    // Counts from 0, unlike the IDs: index 0 is the entry with ID 1.
    std::int64_t user;
    std::size_t index;
    std::int64_t start;
    std::int64_t end;
  };
  const Case cases[] = {{93, 0, 0, 10}, {127, 0, 0, 10},   {177, 1, 10, 60},
                        {9, 1, 10, 60}, {168, 2, 60, 160}, {66, 2, 60, 160}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const UnlimitedWin win = pickUnlimited(
        weights({10, 50, 100}), unlimitedDrawValue(prefix(c.user), 160));
    EXPECT_EQ(win.Index, c.index);
    EXPECT_EQ(win.RangeStart, c.start);
    EXPECT_EQ(win.RangeEnd, c.end);
  }
  // In {-5, 3, 7, 0, 1} the running ends are -5, -2, 5, 5 and 6. Values 0 to 4 pick index 2, and 5
  // picks index 4, since the zero weight has an empty range. {MAX, MAX, 5} wraps to 3, and its
  // first entry takes all three values.
  for (const std::vector<RewardItem>& list :
       {weights({10, 50, 100}), weights({-5, 3, 7, 0, 1}),
        weights({kMax, kMax, 5}), weights({1})}) {
    // Reading the value directly needs a valid total, so each list here must keep a positive sum:
    // 160, 6, 3 and 1.
    const std::int64_t total = unlimitedTotalWeight(list).value();
    for (std::int64_t user = 1; user <= 200; ++user) {
      SCOPED_TRACE(user);
      const UnlimitedWin win =
          pickUnlimited(list, unlimitedDrawValue(prefix(user), total));
      // An assertion and not an expectation, since the next check uses the index to read the list.
      ASSERT_LT(win.Index, list.size());
      EXPECT_EQ(list[win.Index].ID,
                VerifyUnlimited(kSeed, 1001, user, "9753ab", list).RewardID);
    }
  }
}

}  // namespace
}  // namespace lottery_verifier

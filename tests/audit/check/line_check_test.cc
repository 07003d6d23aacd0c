#include "tools/lottery_verifier/audit/check/line_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
// SHA-256 of kSeed's text, from `printf %s SEED | sha256sum`.
const std::string kSeedHash =
    "2865cac5efc1967b22598cf7ccfbfb998238f6b648483dbfaade476daec58c6d";

std::string ichiban(const std::string& issue, const std::string& slot,
                    const std::string& more = "",
                    const std::string& seed = kSeed) {
  return R"({"mode":"ichiban","seed":")" + seed + R"(","issue_id":)" + issue +
         R"(,"slot_index":)" + slot + R"(,"rewards":"101:2,102:5,103:20")" +
         more + "}";
}

std::string unlimited(const std::string& user, const std::string& seed = kSeed,
                      const std::string& weights = "1:10,2:50,3:100") {
  return R"({"mode":"unlimited","seed":")" + seed +
         R"(","issue_id":1001,"user_id":)" + user +
         R"(,"salt":"9753ab","weights":")" + weights + R"("})";
}

// A list of `entries` entries "ID:weight", six bytes each with the comma,
// IDs 100 to 149 and weights 1 to 7 in turn.
std::string longList(int entries) {
  std::string text;
  for (int k = 0; k < entries; ++k) {
    if (k > 0) text += ',';
    text += std::to_string(100 + k % 50) + ":" + std::to_string(1 + k % 7);
  }
  return text;
}

void expectSameCheck(const CheckedLine& got, const CheckedLine& want) {
  EXPECT_EQ(got.Line, want.Line);
  ASSERT_EQ(got.Invalid == nullptr, want.Invalid == nullptr);
  if (want.Invalid) {
    EXPECT_EQ(*got.Invalid, *want.Invalid);
    return;
  }
  EXPECT_EQ(got.Mode, want.Mode);
  EXPECT_EQ(got.IssueID, want.IssueID);
  EXPECT_EQ(got.Slot, want.Slot);
  EXPECT_EQ(got.Claimed, want.Claimed);
  EXPECT_EQ(got.UserID, want.UserID);
  EXPECT_EQ(got.Time, want.Time);
  EXPECT_EQ(got.Expected, want.Expected);
  EXPECT_EQ(got.WinIndex, want.WinIndex);
  EXPECT_EQ(got.DrawDigest, want.DrawDigest);
  EXPECT_EQ(got.CommitmentChecked, want.CommitmentChecked);
  ASSERT_EQ(got.BadSeedHash == nullptr, want.BadSeedHash == nullptr);
  if (want.BadSeedHash) {
    EXPECT_EQ(got.BadSeedHash->Given, want.BadSeedHash->Given);
    EXPECT_EQ(got.BadSeedHash->Computed, want.BadSeedHash->Computed);
  }
  ASSERT_EQ(got.Rewards == nullptr, want.Rewards == nullptr);
  if (want.Rewards) {
    EXPECT_EQ(got.Rewards->Text, want.Rewards->Text);
  }
  ASSERT_EQ(got.Weights == nullptr, want.Weights == nullptr);
  if (want.Weights) {
    EXPECT_EQ(*got.Weights->Text, *want.Weights->Text);
  }
  ASSERT_EQ(got.SeedKey == nullptr, want.SeedKey == nullptr);
  if (want.SeedKey) {
    EXPECT_EQ(*got.SeedKey, *want.SeedKey);
  }
}

// A line checked after others gives what it gives checked alone. Most
// lines here repeat the one before but for an integer, which the checker
// reads alone: the integers move a draw in and out of its checks (issue 0,
// slot 0, below 1, past the pool, the int64 limits), and a commitment, a
// bad seed or another mode must not carry over to the next line. Lines
// longer than kMaxKeptLineBytes are decoded on their own, between lines
// that the decoder compares with the one before.
TEST(LineChecker, ALineAmongOthersChecksAsAlone) {
  const std::string goodHash = R"(,"seed_hash":")" + kSeedHash + R"(")";
  const std::string longWeights = longList(300000);
  ASSERT_GT(longWeights.size(), kMaxKeptLineBytes);
  const std::vector<std::string> lines = {
      ichiban("2005", "1", R"(,"reward_id":101)"),
      ichiban("2005", "27", R"(,"reward_id":101)"),
      ichiban("2005", "28", R"(,"reward_id":101)"),
      ichiban("2005", "0", R"(,"reward_id":101)"),
      ichiban("2005", "-1", R"(,"reward_id":101)"),
      ichiban("2005", "26", R"(,"reward_id":-9223372036854775808)"),
      ichiban("0", "3", R"(,"reward_id":101)"),
      ichiban("-9223372036854775808", "3", R"(,"reward_id":101)"),
      ichiban("9223372036854775807", "9223372036854775807",
              R"(,"reward_id":101)"),
      ichiban("2005", "4", goodHash),
      ichiban("2006", "5", goodHash),
      ichiban("2005", "6", R"(,"seed_hash":"00")"),
      ichiban("2005", "7", R"(,"seed_hash":"00")"),
      ichiban("2005", "8", R"(,"seed_hash":5)"),
      ichiban("2005", "9"),
      ichiban("1", "1", "", "zz"),
      ichiban("1", "2", "", "zz"),
      unlimited("888"),
      unlimited("889"),
      ichiban("2005", "10"),
      ichiban("2005", "11"),
      unlimited("890", kSeed, longWeights),
      ichiban("2005", "12"),
      ichiban("2005", "13"),
      // Another seed: the next line is like the one before this one.
      ichiban("2005", "14", std::string(kMaxKeptLineBytes, ' '), "abcd"),
      ichiban("2005", "15"),
      unlimited("891", kSeed, longWeights),
      unlimited("892", kSeed, longWeights),
      unlimited("893"),
      // The player and the time change from line to line.
      ichiban("2005", "16", R"(,"user_id":5,"time":"2026-12-16T03:15:36Z")"),
      ichiban("2005", "17", R"(,"user_id":6,"time":"2026-12-16T03:15:37Z")"),
      ichiban("2005", "18", R"(,"user_id":6,"time":"2026-13-16T03:15:37Z")"),
      ichiban("2005", "19", R"(,"user_id":0,"time":1797390939)"),
      ichiban("2005", "20", R"(,"user_id":0,"time":null)"),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  LineChecker checker(SeedHashOf::kText);
  checker.StartBatch();
  std::vector<CheckedLine> checked;
  EXPECT_EQ(checker.CheckChunk(text, 1, &checked), lines.size());
  ASSERT_EQ(checked.size(), lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    LineChecker alone(SeedHashOf::kText);
    expectSameCheck(checked[k], alone.CheckLine(lines[k], k + 1));
  }
}

// Each valid record keeps its player, ichiban records too, and its time in
// Unix seconds (from Python's datetime.fromisoformat, see rfc3339_test.cc),
// whether it is checked in full or like the line before. A time that is no
// RFC 3339 date-time makes the record invalid.
TEST(LineChecker, KeepsThePlayerAndTheTime) {
  struct Case {
    std::string line;
    std::int64_t userID;
    std::optional<std::int64_t> time;
    std::string invalid;
  };
  const Case cases[] = {
      {ichiban("2005", "1", R"(,"user_id":41,"time":"2026-12-16T03:15:36Z")"),
       41, 1797390936, ""},
      {ichiban("2005", "2",
               R"(,"user_id":42,"time":"2026-12-16T12:15:37.9+09:00")"),
       42, 1797390937, ""},
      {ichiban("2005", "3", R"(,"user_id":-43,"time":-1)"), -43, -1, ""},
      {ichiban("2005", "4"), 0, std::nullopt, ""},
      {ichiban("2005", "5", R"(,"user_id":44,"time":"2026-12-16")"), 0,
       std::nullopt,
       "Error parsing JSON: cannot decode string into field time of type "
       "timestamp"},
      {ichiban("2005", "6", R"(,"time":false)"), 0, std::nullopt,
       "Error parsing JSON: cannot decode bool into field time of type "
       "timestamp"},
      {unlimited(R"(45,"time":"1969-12-31T23:59:59.5Z")"), 45, -1, ""},
  };
  std::string text;
  for (const Case& c : cases) text += c.line + "\n";
  LineChecker checker(SeedHashOf::kText);
  checker.StartBatch();
  std::vector<CheckedLine> lines;
  checker.CheckChunk(text, 1, &lines);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.line);
    const CheckedLine& line = lines[k];
    EXPECT_EQ(line.Invalid ? *line.Invalid : "", c.invalid);
    if (line.Invalid) continue;
    EXPECT_EQ(line.UserID, c.userID);
    EXPECT_EQ(line.Time, c.time);
  }
}

// The checker keeps a short weight list as IDs and weights and reads a long
// one in place; both must be the list that the draw library parses. Each
// draw is held to the library's own: the draw value of the record's message
// modulo the total, and pickUnlimited over the parsed list.
TEST(LineChecker, WeightListsReadAsTheParsedList) {
  const std::string longWeights = longList(300000);
  ASSERT_GT(longWeights.size(), kMaxCompactListBytes);
  const std::string cases[] = {
      "1:10,2:50,3:100",
      // Names, "Item-ID" written out, white space, skipped entries, and
      // running sums that wrap (to a total of 11).
      " 7:Gold:3 , ,8:Item-8:5,9:1:2:3,x,10:-4,11:9223372036854775807,"
      "12:9223372036854775807,13:9",
      longWeights,
      longWeights + std::string(kMaxKeptLineBytes, ','),
  };
  const DrawKey key(decodeHex(kSeed).Bytes);
  const std::vector<std::uint8_t> salt = {0x97, 0x53, 0xab};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    const std::vector<RewardItem> parsed = ParseRewardsString(text);
    const std::int64_t total = unlimitedTotalWeight(parsed).value();
    LineChecker checker(SeedHashOf::kText);
    checker.StartBatch();
    std::string chunk;
    for (int user = 1; user <= 8; ++user) {
      chunk += unlimited(std::to_string(user), kSeed, text) + "\n";
    }
    std::vector<CheckedLine> lines;
    checker.CheckChunk(chunk, 1, &lines);
    ASSERT_EQ(lines.size(), 8u);
    for (int user = 1; user <= 8; ++user) {
      const CheckedLine& line = lines[user - 1];
      ASSERT_FALSE(line.Invalid) << *line.Invalid;
      const WeightList& list = *line.Weights;
      EXPECT_EQ(*list.Text, text);
      EXPECT_EQ(list.Size, parsed.size());
      EXPECT_EQ(list.TotalWeight, total);
      EXPECT_EQ(list.Fingerprint, rewardsFingerprint(parsed));
      EXPECT_EQ(list.Entries.empty(), text.size() > kMaxCompactListBytes);
      const auto rnd = static_cast<std::int64_t>(
          key.Draw(unlimitedMessage(1001, user, salt),
                   static_cast<std::uint64_t>(total)));
      const UnlimitedWin win = pickUnlimited(parsed, rnd);
      EXPECT_EQ(line.WinIndex, win.Index);
      EXPECT_EQ(line.Expected, parsed[win.Index].ID);
    }
  }
}

// Lines of unlimited draws, each with a seed of its own: enough to make the
// checker's caches start afresh at the next batch.
std::string distinctSeeds(int first) {
  std::string text;
  for (int k = first; k < first + 4100; ++k) {
    const std::string seed = std::to_string(k);
    text += unlimited("1", std::string(16 - seed.size(), '0') + seed) + "\n";
  }
  return text;
}

// A line that repeats the last one of a batch before the caches started
// afresh points to a list and a seed that live as long as its own batch's.
// (A dangling pointer here shows under the address sanitizer.)
TEST(LineChecker, ARepeatedLineOutlivesTheCachesBefore) {
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> first, second, third;
  checker.StartBatch();
  checker.CheckChunk(distinctSeeds(0) + ichiban("2005", "1"), 1, &first);
  checker.StartBatch();
  checker.CheckChunk(ichiban("2005", "2") + "\n" + distinctSeeds(5000), 1,
                     &second);
  first.clear();
  checker.StartBatch();
  checker.CheckChunk(distinctSeeds(10000), 1, &third);
  ASSERT_FALSE(second.front().Invalid);
  EXPECT_EQ(second.front().Rewards->Text, "101:2,102:5,103:20");
  const std::vector<std::uint8_t>& key = *second.front().SeedKey;
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.front(), 0xdd);
  EXPECT_EQ(key.back(), 0xcc);
}

}  // namespace
}  // namespace lottery_verifier

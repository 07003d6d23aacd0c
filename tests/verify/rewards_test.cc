/*
 * Pins down how a reward list text such as "101:Gold Coin:2,7:3" turns into RewardItem values.
 * Tables of chosen texts fix the edge cases; then a slow reference parser judges
 * ParseRewardsString, RewardListReader and sameRewards on 20,000 random texts. The reference reads
 * its numbers with parseRewardNumber, so the random test cannot tell whether the number rules
 * themselves are right; the tables settle those.
 */
#include "tools/lottery_verifier/verify/rewards.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lottery_verifier {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// An entry's text carries one number, and the expected item holds it in both of its last fields.
RewardItem item(std::int64_t id, std::string name, std::int64_t number) {
  return RewardItem{id, std::move(name), number, number};
}

TEST(ParseRewardsString, ReadsEntries) {
  struct Case {
    std::string text;
    std::vector<RewardItem> want;
  };
  // Twenty nines exceed 2^64 - 1 = 18446744073709551615, so the number is clamped and a letter
  // after it no longer matters. Nineteen nines exceed int64 but still fit 64 bits unsigned, so
  // there the "x" counts and the field reads as 0.
  const std::string nines(20, '9');
  // An entry without a name is called "Item-" plus the ID as read, so "x:4" becomes "Item-0";
  // "1::5" has three fields and keeps its empty name.
  const Case cases[] = {
      {"", {}},
      {" , ,", {}},
      {"101:2,102:5,103:20",
       {item(101, "Item-101", 2), item(102, "Item-102", 5),
        item(103, "Item-103", 20)}},
      {"101:Gold Coin:2", {item(101, "Gold Coin", 2)}},
      {"1: Two  Words :3", {item(1, " Two  Words ", 3)}},
      {"  7:3\t", {item(7, "Item-7", 3)}},
      {"7 : 3", {item(0, "Item-0", 0)}},  // fields are not trimmed
      {"5,1:2:3:4,a:b:c:d", {}},          // wrong field counts are skipped
      {"x:4", {item(0, "Item-0", 4)}},
      {"7:-3", {item(7, "Item-7", -3)}},
      {"+7:+3", {item(7, "Item-7", 3)}},
      {":", {item(0, "Item-0", 0)}},
      {"1::5", {item(1, "", 5)}},
      {"-5:3", {item(-5, "Item--5", 3)}},
      {"7:3,7:3", {item(7, "Item-7", 3), item(7, "Item-7", 3)}},
      {"1:" + nines, {item(1, "Item-1", kMax)}},
      {nines + ":1", {item(kMax, "Item-" + std::to_string(kMax), 1)}},
      {"-" + nines + ":1", {item(kMin, "Item-" + std::to_string(kMin), 1)}},
      {"1:" + nines + "x", {item(1, "Item-1", kMax)}},
      {"1:" + std::string(19, '9') + "x", {item(1, "Item-1", 0)}},
      // No-break spaces trim; zero-width spaces do not, so the fields are
      // malformed and read as 0.
      {"\xC2\xA0"
       "7:3\xC2\xA0",
       {item(7, "Item-7", 3)}},
      {"\xE2\x80\x8B"
       "7:3\xE2\x80\x8B",
       {item(0, "Item-0", 0)}},
      {"\xEF\xBB\xBF"
       "7:3",
       {item(0, "Item-0", 3)}},
      {"\xE3\x80\x80\xE2\x80\xA8 7:3 \xC2\x85\xE1\x9A\x80",
       {item(7, "Item-7", 3)}},
      {"\v\f\r\n7:3", {item(7, "Item-7", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRewardsString(c.text), c.want);
  }
}

// The grammar written as plainly as possible, field strings and all: the
// reference that the parser and the reader must agree with on any text.
std::vector<RewardItem> referenceParse(std::string_view text) {
  // The code points with Unicode's White_Space property, each as its whole UTF-8 sequence.
  // Matching whole sequences keeps a lone "\xC2" or "\xA0" from being trimmed as if it were half
  // of a no-break space.
  const std::vector<std::string> spaces = {
      "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085",
      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
      "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
      "\u2029", "\u202F", "\u205F", "\u3000"};
  // Empty parts are kept, so the number of parts is the number of separators plus one: "1::5"
  // gives three fields and an empty text gives one empty part.
  auto split = [](std::string text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
      if (c == separator) {
        parts.emplace_back();
      } else {
        parts.back() += c;
      }
    }
    return parts;
  };
  std::vector<RewardItem> items;
  for (std::string entry : split(std::string(text), ',')) {
    // One pass is not enough, since the spaces are tried in a fixed order: for " \t7" the first
    // pass tries the tab before the blank is gone, and the second removes it. The loop ends after
    // a pass that removes nothing.
    for (bool trimmed = false; !trimmed;) {
      trimmed = true;
      for (const std::string& space : spaces) {
        if (entry.starts_with(space)) {
          entry.erase(0, space.size());
          trimmed = false;
        }
      }
    }
    for (bool trimmed = false; !trimmed;) {
      trimmed = true;
      for (const std::string& space : spaces) {
        if (entry.ends_with(space)) {
          entry.erase(entry.size() - space.size());
          trimmed = false;
        }
      }
    }
    if (entry.empty()) continue;
    std::vector<std::string> fields = split(entry, ':');
    if (fields.size() != 2 && fields.size() != 3) continue;
    // With two or three fields the number is the last one either way; only the middle field is
    // optional.
    std::int64_t id = parseRewardNumber(fields[0]);
    std::int64_t number = parseRewardNumber(fields.back());
    items.push_back(
        item(id, fields.size() == 3 ? fields[1] : "Item-" + std::to_string(id),
             number));
  }
  return items;
}

// Random texts built from the pieces that matter to the grammar: separators,
// signs, digits, letters, every kind of white space and broken parts of it.
TEST(ParseRewardsString, AgreesWithThePlainGrammarOnRandomTexts) {
  // Separators stand twice to come up more often. Neighbouring pieces can also join: "\xC2" and
  // "\xA0" make a no-break space, "\xE2\x80" and "\x80" make U+2000, and "-" before
  // 9223372036854775808 makes the smallest int64.
  const std::vector<std::string> pieces = {",",
                                           ",",
                                           ":",
                                           ":",
                                           "0",
                                           "7",
                                           "42",
                                           "-",
                                           "+",
                                           "x",
                                           "Gold",
                                           " ",
                                           "\t",
                                           "\r\n",
                                           "\u00A0",
                                           "\u3000",
                                           "\u2028",
                                           "\u200B",
                                           "\uFEFF",
                                           "\xC2",
                                           "\xE2\x80",
                                           "\x80",
                                           "\xA0",
                                           "18446744073709551616",
                                           "9223372036854775808"};
  std::mt19937 random(20051);  // fixed: the same texts on every run
  std::string before;          // the text of the round before
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // From 0 to 23 pieces, so empty texts occur too. Plain remainders keep the texts the same with
    // any standard library, which a distribution object would not promise.
    const int length = static_cast<int>(random() % 24);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(text));
    const std::vector<RewardItem> want = referenceParse(text);
    ASSERT_EQ(ParseRewardsString(text), want);
    std::vector<RewardItem> read;
    RewardListReader reader(text);
    while (std::optional<RewardEntry> entry = reader.Next()) {
      read.push_back(entry->ToItem());
    }
    ASSERT_EQ(read, want);
    ASSERT_TRUE(sameRewards(want, text));
    // The two reference lists decide the answer, because different texts may parse alike: "x" and
    // "," both give an empty list.
    ASSERT_EQ(sameRewards(want, before), referenceParse(before) == want);
    before = text;
  }
}

// sameRewards compares the list a text parses to, names and numbers
// included, with a parsed one.
TEST(SameRewards, ComparesTheParsedList) {
  const std::vector<RewardItem> list = ParseRewardsString("5:10,6:Gold:20");
  struct Case {
    std::string text;
    bool same;
  };
  // The second text is equal because it spells out the default name, and its empty entry and lone
  // "x" are skipped. "Item-05" differs because names are compared as text, not by the number in
  // them.
  const Case cases[] = {
      {"5:10,6:Gold:20", true},
      {" 5:Item-5:+10 ,, 6:Gold:20,x", true},
      {"5:10", false},
      {"5:10,6:Gold:20,7:1", false},
      {"5:10,6:gold:20", false},
      {"5:10,6:Gold:21", false},
      {"5:Item-05:10,6:Gold:20", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sameRewards(list, c.text), c.same);
  }
  EXPECT_TRUE(sameRewards({}, ",, x"));
}

TEST(ParseRewardsString, ReadsNumbersLikeTheDrawService) {
  struct Case {
    std::string field;
    std::int64_t want;
  };
  // A field is one optional sign and decimal digits; anything else reads as 0, unless the digits
  // have already passed 2^64 - 1, when the sign picks the limit.
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"1_000", 0},
      {"1.5", 0},
      {"0x10", 0},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},  // beyond int64: nearest limit
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {"18446744073709551615", kMax},   // still fits 64 bits unsigned
      {"18446744073709551615x", 0},     // ... so the letter counts
      {"18446744073709551616x", kMax},  // past 2^64 - 1 before the letter
      {"-18446744073709551616 ", kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(parseRewardNumber(c.field), c.want);
  }
}

}  // namespace
}  // namespace lottery_verifier

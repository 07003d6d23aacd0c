/*
 * Checks how a disclosure, a JSON array pairing weight lists with promised rates, is parsed and
 * then held against computed odds. The parse tests feed JSON text to parseDisclosedRates and look
 * either at the lists returned or at the exact message of the first fault. The comparison tests go
 * further: the parsed Rewards go through ComputeUnlimitedOdds, and its result goes with the same
 * DisclosedList into compareDisclosedRates. A Result is asserted to hold a value or an error
 * before that side is read. Messages and probabilities are compared as whole strings, so a change
 * of wording or of digits fails here.
 */
#include "tools/lottery_verifier/audit/disclosure.h"

#include <gtest/gtest.h>

namespace lottery_verifier {
namespace {

// One input covers several freedoms of the format: blanks and a newline between tokens, an unknown
// member ("note") with nested values that is skipped, and "rates" placed before "weights" in the
// second entry.
TEST(ParseDisclosedRates, ReadsListsAndRates) {
  Result<std::vector<DisclosedList>> got = parseDisclosedRates(
      " [ {\"weights\": \"1:Gold:5, 2:995\", \"note\": [1, {}],\n"
      "    \"rates\": {\"1\": 0.005, \"-2\": 9.95E-1}},\n"
      "   {\"rates\": {}, \"weights\": \"\"} ] ");
  ASSERT_TRUE(got) << got.error().Message;
  const std::vector<DisclosedList>& lists = got.value();
  // A fatal assertion, because the lines below index the vector and would read past its end if an
  // entry were lost.
  ASSERT_EQ(lists.size(), 2u);
  // Positions count from 1, as do the "entry N" numbers in the error messages.
  EXPECT_EQ(lists[0].Position, 1u);
  EXPECT_EQ(lists[0].WeightsText, "1:Gold:5, 2:995");
  EXPECT_EQ(lists[0].Rewards, ParseRewardsString("1:Gold:5, 2:995"));
  ASSERT_EQ(lists[0].Rates.size(), 2u);
  EXPECT_EQ(lists[0].Rates[0].ID, 1);
  EXPECT_EQ(lists[0].Rates[0].Rate, 0.005);
  EXPECT_EQ(lists[0].Rates[0].Literal, "0.005");
  // The list holds IDs 1 and 2, not -2: parsing accepts a rate for a reward the list lacks and
  // leaves that to the comparison.
  EXPECT_EQ(lists[0].Rates[1].ID, -2);
  EXPECT_EQ(lists[0].Rates[1].Rate, 0.995);
  // The literal keeps the spelling of the input, exponent and capital E included, while Rate holds
  // the number it stands for.
  EXPECT_EQ(lists[0].Rates[1].Literal, "9.95E-1");
  EXPECT_EQ(lists[1].Position, 2u);
  EXPECT_TRUE(lists[1].Rewards.empty());
  EXPECT_TRUE(lists[1].Rates.empty());

  // An empty array is a valid disclosure of no lists, not a fault.
  Result<std::vector<DisclosedList>> none = parseDisclosedRates("[]");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(ParseDisclosedRates, NamesTheFirstFault) {
  struct Case {
    std::string content;
    std::string message;
  };
  // An entry left open after "rates": each case that uses it supplies the value and the closing
  // brace, so "{}}" closes the rates and then the entry.
  const std::string list = "{\"weights\": \"1:1\", \"rates\": ";
  // Reward IDs are compared as integers, so "1" and "01" collide. 9223372036854775808 is 2^63, one
  // more than a signed 64-bit integer holds, and gets the same message as text that is no number.
  const Case cases[] = {
      {"[", "unexpected end of JSON input"},
      {"{}", "expected an array of objects, found object"},
      {"null", "expected an array of objects, found null"},
      {"[1]", "entry 1: expected an object, found number"},
      {"[" + list + "{}}, []]", "entry 2: expected an object, found array"},
      {"[{\"rates\": {}}]", "entry 1: missing \"weights\""},
      {"[{\"weights\": \"1:1\"}]", "entry 1: missing \"rates\""},
      {"[{\"weights\": \"\", \"weights\": \"\", \"rates\": {}}]",
       "entry 1: \"weights\" given twice"},
      {"[" + list + "{}, \"rates\": {}}]", "entry 1: \"rates\" given twice"},
      {"[{\"weights\": 1, \"rates\": {}}]",
       "entry 1: \"weights\" must be a string, found number"},
      {"[" + list + "[]}]",
       "entry 1: \"rates\" must be an object, found array"},
      {"[" + list + "{\"x\": 1}}]",
       "entry 1: reward ID \"x\" is not an integer"},
      {"[" + list + "{\"\": 1}}]", "entry 1: reward ID \"\" is not an integer"},
      {"[" + list + "{\"+1\": 1}}]",
       "entry 1: reward ID \"+1\" is not an integer"},
      {"[" + list + "{\"1 \": 1}}]",
       "entry 1: reward ID \"1 \" is not an integer"},
      {"[" + list + "{\"9223372036854775808\": 1}}]",
       "entry 1: reward ID \"9223372036854775808\" is not an integer"},
      {"[" + list + "{\"1\": 0.5, \"01\": 0.5}}]",
       "entry 1: rate of reward 1 given twice"},
      {"[" + list + "{\"1\": \"0.5\"}}]",
       "entry 1: rate of reward 1 must be a number, found string"},
      {"[" + list + "{\"1\": null}}]",
       "entry 1: rate of reward 1 must be a number, found null"},
      {"[" + list + "{\"1\": 1e999}}]",
       "entry 1: rate of reward 1 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Result<std::vector<DisclosedList>> got = parseDisclosedRates(c.content);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message, c.message);
  }
}

// A list disclosed twice would give each of its findings twice. Lists are
// the same when they parse alike, as a ledger's list is matched: "1:1"
// names its reward "Item-1".
TEST(ParseDisclosedRates, RefusesAListGivenTwice) {
  struct Case {
    std::vector<std::string> weights;
    std::string message;  // empty: read
  };
  // In the first case the lists differ in amount, name, order or number of entries, and each
  // difference makes another list. In the later ones spaces, a trailing comma or a spelled-out
  // default name such as "Item-2" do not.
  const Case cases[] = {
      {{"1:1", "1:2", "1:Gold:1", "1:1,2:1", "2:1,1:1", "1:1,1:1"}, ""},
      {{"1:1", "2:2", "1:1", "2:2"}, "entry 3: list of entry 1 given twice"},
      {{"1:5,2:995", "3:1", " 1:5 , 2:Item-2:995 ,"},
       "entry 3: list of entry 1 given twice"},
      {{"7:Gold:1,8:99", "7:Gold:1,8:99,"},
       "entry 2: list of entry 1 given twice"},
  };
  for (const Case& c : cases) {
    std::string content = "[";
    for (const std::string& weights : c.weights) {
      // The content starts as "[" alone, of size 1, so the first entry gets no comma before it.
      if (content.size() > 1) content += ", ";
      content += "{\"weights\": \"" + weights + "\", \"rates\": {}}";
    }
    content += "]";
    SCOPED_TRACE(content);
    Result<std::vector<DisclosedList>> got = parseDisclosedRates(content);
    if (c.message.empty()) {
      ASSERT_TRUE(got) << got.error().Message;
      EXPECT_EQ(got.value().size(), c.weights.size());
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message, c.message);
    }
  }
  // The first fault in the file's order is named.
  Result<std::vector<DisclosedList>> got = parseDisclosedRates(
      R"([{"weights": "1:1", "rates": {}}, {"weights": "1:1", "rates": {}},)"
      R"( {"weights": 2, "rates": {}}])");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message, "entry 2: list of entry 1 given twice");
  // Here the wrong type in entry 2 comes before the repeat in entry 3, so checking for repeats
  // ahead of types, or the reverse, in a separate pass would fail one of these two checks.
  got = parseDisclosedRates(
      R"([{"weights": "1:1", "rates": {}}, {"weights": 2, "rates": {}},)"
      R"( {"weights": "1:1", "rates": {}}])");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message,
            "entry 2: \"weights\" must be a string, found number");
}

// Exact probabilities from Python: q, r = divmod(2**64, 1000) gives counts
// 5 * (q + 1), 45 * (q + 1), 150 * (q + 1) and 800 * q + 416, divided by
// 2**64 with the decimal module (17 digits, ROUND_HALF_EVEN).
TEST(CompareDisclosedRates, ReportsRatesOffAndRewardsLeftOut) {
  // The weights add up to 1000, so 45 stands for about 0.045. The zero weight gives reward 5 a
  // probability of 0.
  const std::string weights =
      "1:Jackpot:5,2:Rare:45,3:Uncommon:150,4:Common:800,5:Retired:0";
  struct Case {
    std::string name;
    std::string rates;
    double tolerance;
    std::vector<RateMismatch> want;
  };
  // Mismatches are expected in the order of the disclosed rates, then the rewards left out in list
  // order: 9 comes before 2 and 4. Reward 8 is unknown too, but its rate of 0 equals its
  // probability, so it is not reported.
  const Case cases[] = {
      {"equal to the exact odds",
       R"({"1": 0.005, "2": 0.045, "3": 0.15, "4": 0.8, "5": 0})",
       kDefaultRateTolerance,
       {}},
      {"zero-probability rewards may be left out",
       R"({"1": 0.005, "2": 0.045, "3": 0.15, "4": 0.8})",
       kDefaultRateTolerance,
       {}},
      {"one rate off by 10^-4",
       R"({"1": 0.005, "2": 0.0451, "3": 0.15, "4": 0.8})",
       kDefaultRateTolerance,
       {{2, "0.0451", "0.045000000000000001"}}},
      {"within a wider tolerance",
       R"({"1": 0.005, "2": 0.0451, "3": 0.15, "4": 0.8})",
       0.001,
       {}},
      {"left out and unknown",
       R"({"9": 0.01, "3": 0.15, "1": 0.005, "8": 0})",
       kDefaultRateTolerance,
       {{9, "0.01", "0"},
        {2, std::nullopt, "0.045000000000000001"},
        {4, std::nullopt, "0.8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<DisclosedList>> parsed = parseDisclosedRates(
        "[{\"weights\": \"" + weights + "\", \"rates\": " + c.rates + "}]");
    ASSERT_TRUE(parsed) << parsed.error().Message;
    // A reference into the vector held by parsed, which must stay alive while disclosed is used.
    const DisclosedList& disclosed = parsed.value()[0];
    Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(disclosed.Rewards);
    ASSERT_TRUE(odds);
    const std::vector<RateMismatch> got =
        compareDisclosedRates(disclosed, odds.value(), c.tolerance);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ID, c.want[i].ID);
      EXPECT_EQ(got[i].Disclosed, c.want[i].Disclosed);
      EXPECT_EQ(got[i].Exact, c.want[i].Exact);
    }
  }
}

// A reward ID listed twice wins with both entries: values [0, 5) and
// [995, 1000), 5 * (q + 1) + 5 * q of them (q as above; Python's decimal
// module for the text).
TEST(CompareDisclosedRates, SumsEntriesSharingAnID) {
  Result<std::vector<DisclosedList>> parsed = parseDisclosedRates(
      R"([{"weights": "1:5,2:990,1:5", "rates": {"1": 0.005}}])");
  ASSERT_TRUE(parsed);
  const DisclosedList& disclosed = parsed.value()[0];
  Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(disclosed.Rewards);
  ASSERT_TRUE(odds);
  // Without a third argument the default tolerance applies.
  const std::vector<RateMismatch> got =
      compareDisclosedRates(disclosed, odds.value());
  // The rate 0.005 would fit one of the two entries of reward 1, but together they give about
  // 0.01, so it is reported. Reward 2 has no rate at all.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, 1);
  EXPECT_EQ(got[0].Disclosed, "0.005");
  // Just under 0.01: the count is 10 * q + 5, while a hundredth of 2**64 is 10 * q + 6.16.
  EXPECT_EQ(got[0].Exact, "0.0099999999999999999");
  EXPECT_EQ(got[1].ID, 2);
  EXPECT_EQ(got[1].Disclosed, std::nullopt);
}

}  // namespace
}  // namespace lottery_verifier

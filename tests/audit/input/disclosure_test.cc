#include "tools/lottery_verifier/audit/input/disclosure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lottery_verifier {
namespace {

TEST(ParseDisclosedRates, ReadsListsAndRates) {
  Result<std::vector<DisclosedList>> got = parseDisclosedRates(
      " [ {\"weights\": \"1:Gold:5, 2:995\", \"note\": [1, {}],\n"
      "    \"rates\": {\"1\": \"0.5%\", \"-2\": 9.95E-1}},\n"
      "   {\"rates\": {}, \"weights\": \"\"} ] ");
  ASSERT_TRUE(got) << got.error().Message;
  const std::vector<DisclosedList>& lists = got.value();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].Position, 1u);
  EXPECT_EQ(lists[0].WeightsText, "1:Gold:5, 2:995");
  EXPECT_EQ(lists[0].Rewards, ParseRewardsString("1:Gold:5, 2:995"));
  ASSERT_EQ(lists[0].Rates.size(), 2u);
  EXPECT_EQ(lists[0].Rates[0].ID, 1);
  EXPECT_EQ(lists[0].Rates[0].Literal, "0.5%");
  EXPECT_TRUE(lists[0].Rates[0].Quoted);
  EXPECT_EQ(lists[0].Rates[0].Rate, 0.005);
  EXPECT_EQ(lists[0].Rates[1].ID, -2);
  EXPECT_EQ(lists[0].Rates[1].Literal, "9.95E-1");
  EXPECT_FALSE(lists[0].Rates[1].Quoted);
  EXPECT_EQ(lists[0].Rates[1].Rate, 0.995);
  EXPECT_EQ(lists[1].Position, 2u);
  EXPECT_TRUE(lists[1].Rewards.empty());
  EXPECT_TRUE(lists[1].Rates.empty());

  Result<std::vector<DisclosedList>> none = parseDisclosedRates("[]");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

// A rate is as precise as its last written digit, and a JSON number at
// most as precise as half an ulp of its double. The half-widths and values
// are Python's: for Decimal(d) of the text without '%',
// e = d.as_tuple().exponent (2 less for per cent), then
// float(Fraction(1, 2) * Fraction(10)**e), for a number the larger of that
// and math.ulp(float(d)) / 2, and float(Fraction(d)) (/ 100).
TEST(ParseDisclosedRates, ReadsEachRateWithItsPrecision) {
  struct Case {
    std::string json;  // the rate as the file writes it
    std::string literal;
    bool negative;
    std::string digits;
    int exponent;
    double halfWidth;
    double rate;
  };
  const Case cases[] = {
      {R"("1.4%")", "1.4%", false, "14", -3, 0.0005, 0.014},
      {"0.0076", "0.0076", false, "76", -4, 5e-05, 0.0076},
      {"7.6e-3", "7.6e-3", false, "76", -4, 5e-05, 0.0076},
      {R"("0.76%")", "0.76%", false, "76", -4, 5e-05, 0.0076},
      {R"("12%")", "12%", false, "12", -2, 0.005, 0.12},
      {R"("0.5")", "0.5", false, "5", -1, 0.05, 0.5},
      {"1", "1", false, "1", 0, 0.5, 1},
      {"0.10", "0.10", false, "10", -2, 0.005, 0.1},
      {"0.000", "0.000", false, "", -3, 0.0005, 0},
      {R"("0%")", "0%", false, "", -2, 0.005, 0},
      {"-0.0", "-0.0", true, "", -1, 0.05, 0},
      {"25e-2", "25e-2", false, "25", -2, 0.005, 0.25},
      {"1E+0", "1E+0", false, "1", 0, 0.5, 1},
      {"0e308", "0e308", false, "", 308, 5e+307, 0},
      {"1e-300", "1e-300", false, "1", -300, 5e-301, 1e-300},
      {"1e-0000000000000000000000005", "1e-0000000000000000000000005", false,
       "1", -5, 5e-6, 1e-5},
      // A double's shortest text, finer than the double: half an ulp.
      {"0.19999999999999998", "0.19999999999999998", false, "19999999999999998",
       -17, 1.3877787807814457e-17, 0.19999999999999998},
      {"1.0000000000000000", "1.0000000000000000", false, "10000000000000000",
       -16, 1.1102230246251565e-16, 1},
      {"0.10000000000000000555", "0.10000000000000000555", false,
       "10000000000000000555", -20, 6.938893903907228e-18, 0.1},
      // A string keeps the precision of its digits.
      {R"("0.19999999999999998")", "0.19999999999999998", false,
       "19999999999999998", -17, 5e-18, 0.19999999999999998},
      // Escapes are read: the content is what counts.
      {R"("0.75%")", "0.75%", false, "75", -4, 5e-05, 0.0075},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<std::vector<DisclosedList>> got = parseDisclosedRates(
        R"([{"weights": "1:1", "rates": {"1": )" + c.json + "}}]");
    ASSERT_TRUE(got) << got.error().Message;
    const DisclosedRate& rate = got.value()[0].Rates.at(0);
    EXPECT_EQ(rate.Literal, c.literal);
    EXPECT_EQ(rate.Quoted, c.json[0] == '"');
    EXPECT_EQ(rate.Negative, c.negative);
    EXPECT_EQ(rate.Digits, c.digits);
    EXPECT_EQ(rate.Exponent, c.exponent);
    EXPECT_EQ(rate.HalfWidth, c.halfWidth);
    EXPECT_EQ(rate.Rate, c.rate);
  }
}

TEST(ParseDisclosedRates, NamesTheFirstFault) {
  struct Case {
    std::string content;
    std::string message;
  };
  const std::string list = "{\"weights\": \"1:1\", \"rates\": ";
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
      {"[" + list + "{\"1\": null}}]",
       "entry 1: rate of reward 1 must be a number or a string, found null"},
      {"[" + list + "{\"1\": [0.5]}}]",
       "entry 1: rate of reward 1 must be a number or a string, found array"},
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

// A rate given as a string is a decimal number with an optional '%' and
// nothing else; any rate's value and half-width must be within a double's
// range (the half-width of "0e309" is 5e308, that of 1.0...0 with 330
// zeros 5e-331).
TEST(ParseDisclosedRates, RefusesRatesThatAreNotNumbersOrInRange) {
  const std::string notANumber =
      "entry 1: rate of reward 1 is not a number or per cent";
  const std::string outOfRange = "entry 1: rate of reward 1 is out of range";
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {R"("")", notANumber},
      {R"("%")", notANumber},
      {R"(" 1%")", notANumber},
      {R"("1 %")", notANumber},
      {R"("1% ")", notANumber},
      {R"("1%%")", notANumber},
      {R"("1%5")", notANumber},
      {R"("-1%")", notANumber},
      {R"("+1")", notANumber},
      {R"("1e-2")", notANumber},
      {R"("1E2%")", notANumber},
      {R"(".5%")", notANumber},
      {R"("1.%")", notANumber},
      {R"("01%")", notANumber},
      {R"("0x1")", notANumber},
      {R"("1,5%")", notANumber},
      {R"("١%")", notANumber},  // ARABIC-INDIC DIGIT ONE
      {R"("NaN")", notANumber},
      {"1e999", outOfRange},
      {"-1e999", outOfRange},
      // A probability lies in [0, 1], exactly as written.
      {"-0.001", outOfRange},
      {"-1e-300", outOfRange},
      {"2", outOfRange},
      {"1e308", outOfRange},
      {"1.0000000000000000000001", outOfRange},
      {"1.5", outOfRange},
      {"11e-1", outOfRange},
      {"25e-1", outOfRange},
      {"0.1e2", outOfRange},
      {R"("100.00001%")", outOfRange},
      {R"("2")", outOfRange},
      {R"("101%")", outOfRange},
      {"1e-400", outOfRange},
      {"0e309", outOfRange},
      {"0e-400", outOfRange},
      {R"("0.)" + std::string(400, '0') + R"(1%")", outOfRange},
      {"1." + std::string(330, '0'), outOfRange},
      {"1e99999999999999999999999", outOfRange},
      {"0e-99999999999999999999999", outOfRange},
      {"1" + std::string(400, '0'), outOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<std::vector<DisclosedList>> got = parseDisclosedRates(
        R"([{"weights": "1:1", "rates": {"1": )" + c.json + "}}]");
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
  got = parseDisclosedRates(
      R"([{"weights": "1:1", "rates": {}}, {"weights": 2, "rates": {}},)"
      R"( {"weights": "1:1", "rates": {}}])");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message,
            "entry 2: \"weights\" must be a string, found number");
}

// Times from Python's calendar.timegm: 2026-04-01T00:00:00Z is 1775001600,
// 2026-05-01T00:00:00Z 1777593600; "2026-04-01T09:00:00+09:00" is the
// first of them. A time may be an integer of Unix seconds, as in a ledger.
TEST(ParseDisclosedRates, ReadsWhenEachEntryIsInForce) {
  Result<std::vector<DisclosedList>> got = parseDisclosedRates(
      R"([{"weights": "1:1", "rates": {}, "from": "2026-04-01T00:00:00Z",)"
      R"(   "until": "2026-05-01T00:00:00Z"},)"
      R"( {"until": "2026-04-01T09:00:00+09:00", "weights": "1:1",)"
      R"(  "rates": {}},)"
      R"( {"weights": "1:1", "rates": {}, "from": 1777593600},)"
      R"( {"weights": "2:1", "rates": {}}])");
  ASSERT_TRUE(got) << got.error().Message;
  const std::vector<DisclosedList>& lists = got.value();
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0].From, std::optional<std::int64_t>(1775001600));
  EXPECT_EQ(lists[0].Until, std::optional<std::int64_t>(1777593600));
  EXPECT_EQ(lists[1].From, std::nullopt);
  EXPECT_EQ(lists[1].Until, std::optional<std::int64_t>(1775001600));
  EXPECT_EQ(lists[2].From, std::optional<std::int64_t>(1777593600));
  EXPECT_EQ(lists[2].Until, std::nullopt);
  EXPECT_EQ(lists[3].From, std::nullopt);
  EXPECT_EQ(lists[3].Until, std::nullopt);
  // Two cuts, three periods: before April, April, from May on.
  const std::vector<std::int64_t> cuts = disclosurePeriods(lists);
  EXPECT_EQ(cuts, (std::vector<std::int64_t>{1775001600, 1777593600}));
  const bool want[4][3] = {{false, true, false},
                           {true, false, false},
                           {false, false, true},
                           {true, true, true}};
  for (std::size_t k = 0; k < lists.size(); ++k) {
    for (std::size_t period = 0; period <= cuts.size(); ++period) {
      SCOPED_TRACE(testing::Message()
                   << "entry " << k + 1 << ", period " << period);
      EXPECT_EQ(inForce(lists[k], cuts, period), want[k][period]);
    }
  }
  // Without times there are no periods.
  got = parseDisclosedRates(R"([{"weights": "1:1", "rates": {}}])");
  ASSERT_TRUE(got);
  EXPECT_TRUE(disclosurePeriods(got.value()).empty());
}

TEST(ParseDisclosedRates, NamesTheFaultsOfTimes) {
  struct Case {
    std::string members;  // after "weights" and "rates"
    std::string message;
  };
  const Case cases[] = {
      {R"("from": 1775001600.5)", "entry 1: \"from\" is not a time"},
      {R"("from": 1e3)", "entry 1: \"from\" is not a time"},
      {R"("until": 9223372036854775808)", "entry 1: \"until\" is not a time"},
      {R"("until": null)",
       "entry 1: \"until\" must be a string or an integer, found null"},
      {R"("from": ["2026-04-01T00:00:00Z"])",
       "entry 1: \"from\" must be a string or an integer, found array"},
      {R"("from": "1775001600")", "entry 1: \"from\" is not a time"},
      {R"("from": "2026-04-01")", "entry 1: \"from\" is not a time"},
      {R"("until": "2026-04-01 00:00:00Z")",
       "entry 1: \"until\" is not a time"},
      {R"("until": "2026-02-29T00:00:00Z")",
       "entry 1: \"until\" is not a time"},
      {R"("from": "2026-04-01T00:00:00Z", "from": "2026-04-02T00:00:00Z")",
       "entry 1: \"from\" given twice"},
      {R"("until": "2026-04-01T00:00:00Z", "until": "2026-04-02T00:00:00Z")",
       "entry 1: \"until\" given twice"},
      {R"("from": "2026-04-01T00:00:00Z", "until": "2026-04-01T00:00:00Z")",
       "entry 1: \"until\" is not after \"from\""},
      // The same instant written with an offset.
      {R"("from": "2026-04-01T09:00:00+09:00", "until": "2026-04-01T00:00:00Z")",
       "entry 1: \"until\" is not after \"from\""},
      {R"("until": "2026-04-01T00:00:00Z", "from": "2026-04-02T00:00:00Z")",
       "entry 1: \"until\" is not after \"from\""},
  };
  for (const Case& c : cases) {
    const std::string content =
        R"([{"weights": "1:1", "rates": {}, )" + c.members + "}]";
    SCOPED_TRACE(content);
    Result<std::vector<DisclosedList>> got = parseDisclosedRates(content);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message, c.message);
  }
}

// A list may come again for a time apart from its other entries: "from" is
// inclusive, "until" exclusive, so one entry may end where the next starts.
// An entry without a time is in force at every time.
TEST(ParseDisclosedRates, GivesAListAgainOnlyForAnotherTime) {
  struct Case {
    std::vector<std::string> times;  // per entry of "1:1"; "" for none
    std::string message;             // empty: read
  };
  const std::string april =
      R"("from": "2026-04-01T00:00:00Z", "until": "2026-05-01T00:00:00Z")";
  const std::string may = R"("from": "2026-05-01T00:00:00Z")";
  const std::string march = R"("until": "2026-04-01T00:00:00Z")";
  const std::string mid = R"("from": "2026-04-15T00:00:00Z")";
  const Case cases[] = {
      {{april, may, march}, ""},
      {{may, april}, ""},
      {{april, mid}, "entry 2: list of entry 1 given twice for the same time"},
      {{march, may, april, april},
       "entry 4: list of entry 3 given twice for the same time"},
      {{may, ""}, "entry 2: list of entry 1 given twice for the same time"},
      {{"", march}, "entry 2: list of entry 1 given twice for the same time"},
      {{"", ""}, "entry 2: list of entry 1 given twice"},
  };
  for (const Case& c : cases) {
    std::string content = "[";
    for (const std::string& times : c.times) {
      if (content.size() > 1) content += ", ";
      content += R"({"weights": "1:1", "rates": {})";
      if (!times.empty()) content += ", " + times;
      content += "}";
    }
    content += "]";
    SCOPED_TRACE(content);
    Result<std::vector<DisclosedList>> got = parseDisclosedRates(content);
    if (c.message.empty()) {
      ASSERT_TRUE(got) << got.error().Message;
      EXPECT_EQ(got.value().size(), c.times.size());
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message, c.message);
    }
  }
}

// The rates of `rates` (a JSON object) for the list `weights` that do not
// hold, each as its reward ID and literal ("-" when left out).
std::vector<std::pair<std::int64_t, std::string>> mismatchesOf(
    const std::string& weights, const std::string& rates, double tolerance) {
  Result<std::vector<DisclosedList>> parsed = parseDisclosedRates(
      "[{\"weights\": \"" + weights + "\", \"rates\": " + rates + "}]");
  EXPECT_TRUE(parsed) << parsed.error().Message;
  if (!parsed) return {};
  const DisclosedList& disclosed = parsed.value()[0];
  Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(disclosed.Rewards);
  EXPECT_TRUE(odds);
  if (!odds) return {};
  std::vector<std::pair<std::int64_t, std::string>> got;
  for (const RateMismatch& mismatch :
       compareDisclosedRates(disclosed, odds.value(), tolerance)) {
    got.emplace_back(mismatch.ID,
                     mismatch.Disclosed ? mismatch.Disclosed->Literal : "-");
  }
  return got;
}

// Exact probabilities from Python: q, r = divmod(2**64, 1000) gives counts
// 5 * (q + 1), 45 * (q + 1), 150 * (q + 1) and 800 * q + 416, divided by
// 2**64 with the decimal module (17 digits, ROUND_HALF_EVEN).
TEST(CompareDisclosedRates, ReportsRatesOffAndRewardsLeftOut) {
  const std::string weights =
      "1:Jackpot:5,2:Rare:45,3:Uncommon:150,4:Common:800,5:Retired:0";
  struct Case {
    std::string name;
    std::string rates;
    double tolerance;
    struct Mismatch {
      std::int64_t id;
      std::optional<std::string> disclosed;  // the literal
      std::string exact;
    };
    std::vector<Mismatch> want;
  };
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
    const DisclosedList& disclosed = parsed.value()[0];
    Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(disclosed.Rewards);
    ASSERT_TRUE(odds);
    const std::vector<RateMismatch> got =
        compareDisclosedRates(disclosed, odds.value(), c.tolerance);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ID, c.want[i].id);
      ASSERT_EQ(got[i].Disclosed.has_value(), c.want[i].disclosed.has_value());
      if (got[i].Disclosed) {
        EXPECT_EQ(got[i].Disclosed->ID, c.want[i].id);
        EXPECT_EQ(got[i].Disclosed->Literal, *c.want[i].disclosed);
      }
      EXPECT_EQ(got[i].Exact, c.want[i].exact);
    }
  }
}

// A rate holds when its exact probability p lies within half a unit of its
// last digit: the rounding an honest operator does. Each case was decided
// by Python with Fraction(count, 2**64) against Fraction(Decimal(text))
// (/ 100 for per cent) +- Fraction(1, 2) * 10**exponent, the bounds
// included; the counts are those of ComputeUnlimitedOdds, from
// q, r = divmod(2**64, total) (a range below r wins q + 1 times):
//   "1:74,2:9926": 136505906145450744 (p = 0.0074000000000000033633...)
//     and 18310238167564100872 (p = 0.9925999999999999966367...);
//   "1:1,2:999999": 18446744073710 (p = 1.0000000000000000243e-6);
//   "1:1,2:9999999", the same prize cut tenfold: 1844674407371
//     (p = 1.0000000000000000243e-7);
//   "1:1,2:7": 2^61 and 7 * 2^61 (p = 0.125 and 0.875 exactly);
//   "1:1": 2^64 (p = 1).
TEST(CompareDisclosedRates, HoldsRatesWithinHalfAUnitOfTheirLastDigit) {
  // Python's decimal.Decimal(0.1).
  const std::string kDoubleOfOneTenth =
      "0.1000000000000000055511151231257827021181583404541015625";
  struct Case {
    std::string weights;
    std::int64_t id;
    std::string literal;  // as JSON
    bool holds;
  };
  const Case cases[] = {
      // Honest roundings of 0.0074000000000000034 hold, at any precision.
      {"1:74,2:9926", 1, "0.007", true},
      {"1:74,2:9926", 1, R"("0.7%")", true},
      {"1:74,2:9926", 1, "0.0074", true},
      {"1:74,2:9926", 1, R"("0.74%")", true},
      {"1:74,2:9926", 1, R"("0.740%")", true},
      {"1:74,2:9926", 1, "7.4e-3", true},
      {"1:74,2:9926", 1, "0.01", true},
      {"1:74,2:9926", 1, R"("1%")", true},
      {"1:74,2:9926", 1, "0.0074000000000000034", true},
      {"1:74,2:9926", 1, R"("0.74000000000000034%")", true},
      // A cut from 0.76% rounded away, and digits the rate does not have.
      {"1:74,2:9926", 1, R"("0.76%")", false},
      {"1:74,2:9926", 1, "0.0075", false},
      {"1:74,2:9926", 1, R"("0%")", false},
      {"1:74,2:9926", 1, R"("0.7400000000000000%")", false},
      // Every digit of 0.9925999...: exact to the last one.
      {"1:74,2:9926", 2, R"("99.26%")", true},
      {"1:74,2:9926", 2, "1", true},
      {"1:74,2:9926", 2,
       R"("0.9925999999999999966367181247761664053541608154773712158203125")",
       true},
      {"1:74,2:9926", 2,
       R"("0.9925999999999999966367181247761664053541608154773712158203124")",
       false},
      {"1:74,2:9926", 2,
       R"("0.9925999999999999966367181247761664053541608154773712158203126")",
       false},
      // As JSON numbers the same digits are no finer than half an ulp of
      // their double 0.9926, 2^-54: 0.99259999999999997 is 2.7e-17 off.
      {"1:74,2:9926", 2,
       "0.9925999999999999966367181247761664053541608154773712158203124", true},
      {"1:74,2:9926", 2, "0.99259999999999997", true},
      {"1:74,2:9926", 2, R"("0.99259999999999997")", false},
      {"1:74,2:9926", 2, "0.9925999999999998", false},
      // A rare prize: a tenfold cut shows at its one digit.
      {"1:1,2:999999", 1, "0.000001", true},
      {"1:1,2:999999", 1, R"("0.0001%")", true},
      {"1:1,2:9999999", 1, "0.000001", false},
      {"1:1,2:9999999", 1, R"("0.0001%")", false},
      {"1:1,2:9999999", 1, "1e-7", true},
      // 0.125 and 0.875 lie on the boundaries of 0.12, 0.13, 0.87 and 0.88:
      // the bounds hold.
      {"1:1,2:7", 1, "0.12", true},
      {"1:1,2:7", 1, "0.13", true},
      {"1:1,2:7", 1, R"("12.5%")", true},
      {"1:1,2:7", 1, "0.1249", false},
      {"1:1,2:7", 1, "0.1251", false},
      {"1:1,2:7", 2, "0.87", true},
      {"1:1,2:7", 2, R"("88%")", true},
      {"1:1,2:7", 2, "0.874", false},
      {"1:1", 1, "1", true},
      {"1:1", 1, R"("100%")", true},
      {"1:1", 1, R"("99.99%")", false},
      {"1:1", 1, R"("0.9999999999999999999")", false},
      {"1:1", 1, "0.9999999999999999999", true},  // reads as 1
      // A reward the list lacks has probability 0.
      {"1:1", 3, "0", true},
      {"1:1", 3, "-0", true},
      {"1:1", 3, R"("0.4")", false},
      {"1:1", 3, "0e2", true},
      {"1:1", 3, "1e-2", false},
      // The double shortest text of 0.1999999999999999903 (w / 2^60, w =
      // 230584300921369384) is 0.19999999999999998, 1.03e-17 off: within
      // half its ulp, 2^-56, not within half a unit of its last digit.
      {"1:230584300921369384,2:922337203685477592", 1, "0.19999999999999998",
       true},
      {"1:230584300921369384,2:922337203685477592", 1,
       R"("0.19999999999999998")", false},
      {"1:230584300921369384,2:922337203685477592", 1, "0.19999999999999996",
       false},
      // The double 0.1 written out, 3602879701896397 / 2^55: w / 2^57 for
      // w = 14411518807585589 is it plus half its ulp exactly: the bound
      // holds, a unit more does not.
      {"1:14411518807585589,2:129703669268270283", 1, kDoubleOfOneTenth, true},
      {"1:14411518807585590,2:129703669268270282", 1, kDoubleOfOneTenth, false},
  };
  for (const Case& c : cases) {
    const std::string rates =
        "{\"" + std::to_string(c.id) + "\": " + c.literal + "}";
    SCOPED_TRACE(c.weights + " " + rates);
    bool holds = true;
    for (const auto& [id, literal] :
         mismatchesOf(c.weights, rates, kDefaultRateTolerance)) {
      holds &= id != c.id;
    }
    EXPECT_EQ(holds, c.holds);
  }
}

// The tolerance widens the interval by its exact value. 0.117187 reaches
// up to 0.1171875, 2^-7 below the probability 0.125 of reward 1 of
// "1:1,2:7"; 0.0078125 is 2^-7 exactly.
TEST(CompareDisclosedRates, ToleranceWidensEachRateExactly) {
  struct Case {
    double tolerance;
    std::vector<std::pair<std::int64_t, std::string>> want;
  };
  const Case cases[] = {
      {kDefaultRateTolerance, {{1, "0.117187"}, {2, "0.8"}}},
      {std::nextafter(0.0078125, 0.0), {{1, "0.117187"}, {2, "0.8"}}},
      {0.0078125, {{2, "0.8"}}},
      {0.02, {{2, "0.8"}}},
      {0.025, {}},  // 0.875 - 0.85 (the double is a little above)
      {1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tolerance);
    EXPECT_EQ(
        mismatchesOf("1:1,2:7", R"({"1": 0.117187, "2": 0.8})", c.tolerance),
        c.want);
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
  const std::vector<RateMismatch> got =
      compareDisclosedRates(disclosed, odds.value());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, 1);
  ASSERT_TRUE(got[0].Disclosed);
  EXPECT_EQ(got[0].Disclosed->Literal, "0.005");
  EXPECT_EQ(got[0].Exact, "0.0099999999999999999");
  EXPECT_EQ(got[1].ID, 2);
  EXPECT_EQ(got[1].Disclosed, std::nullopt);
}

}  // namespace
}  // namespace lottery_verifier

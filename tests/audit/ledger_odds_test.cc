// lottery_audit end to end on the odds of its unlimited draws: the odds
// file, the fairness test (odds-deviation), disclosed rates
// (disclosure-mismatch) and the tables in force (undisclosed-table).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
// A total of 9 * 10^18, near 2^63: 2^64 = 2 * total + 446744073709551616,
// so the values below the remainder win three times out of 2^64 and the
// rest twice.
const std::string kSteepList =
    "1:Jackpot:9000000000000000,2:Rare:441000000000000000,"
    "3:Common:8550000000000000000";

ProgramRun audit(const TempDir& dir, const std::vector<std::string>& args) {
  return runProgram(dir, LV_AUDIT_BINARY, args);
}

std::string unlimitedRecord(std::int64_t issue, std::int64_t user,
                            const std::string& weights) {
  return R"({"mode":"unlimited","seed":")" + kSeed + R"(","issue_id":)" +
         std::to_string(issue) + R"(,"user_id":)" + std::to_string(user) +
         R"(,"salt":"9753ab","weights":")" + weights + "\"}\n";
}

// Users 1 to 8 of issue 4001 drawing from kSteepList.
std::string steepLedger() {
  std::string ledger;
  for (int user = 1; user <= 8; ++user) {
    ledger += unlimitedRecord(4001, user, kSteepList);
  }
  return ledger;
}

// The odds line of kSteepList drawn by steepLedger() in `ledger`. Every
// value comes from Python: hmac.new(seed, b"draw:issue:4001|"
// b"user:U|salt:9753ab", "sha256") for the eight draws (all Common);
// divmod(2**64, 9 * 10**18) for the counts; Decimal with 17 significant
// digits (ROUND_HALF_EVEN) of Fraction(count, 2**64) for the probabilities;
// repr(8 * float(Fraction(count, 2**64))) for the expected draws; the
// relative difference of the fractions for the bias. Jackpot and Rare
// each expect fewer than 5 draws, and even pooled they do: they join
// Common, which leaves one cell and no chi-square test.
std::string steepOddsLine(const std::string& ledger,
                          const std::string& weights = kSteepList) {
  return "{\"weights\":\"" + weights + "\",\"first_file\":\"" + ledger +
         "\",\"first_line\":1,\"total\":9000000000000000000,"
         "\"entries\":["
         "{\"id\":1,\"weight\":9000000000000000,\"nominal\":0.001,"
         "\"count\":\"27000000000000000\","
         "\"probability\":0.001463672932855431,\"observed\":0,"
         "\"expected\":0.011709383462843448},"
         "{\"id\":2,\"weight\":441000000000000000,\"nominal\":0.049,"
         "\"count\":\"1319744073709551616\","
         "\"probability\":0.071543469592038278,\"observed\":0,"
         "\"expected\":0.5723477567363062},"
         "{\"id\":3,\"weight\":8550000000000000000,\"nominal\":0.95,"
         "\"count\":\"17100000000000000000\","
         "\"probability\":0.92699285747510629,\"observed\":8,"
         "\"expected\":7.41594285980085}],"
         "\"bias\":0.463672932855431,\"draws\":8,"
         "\"chi2\":null,\"df\":null,\"p\":null}\n";
}

// Expects the odds lines `actual` to be `expected`, byte for byte but for
// each line's "p": the fairness test's p-value is computed in double
// precision, as every build computes it, and may stand a few units in the
// last place from the exact value that `expected` holds.
void expectOddsLines(const std::string& actual, const std::string& expected) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  };
  const std::vector<std::string> got = lines(actual);
  const std::vector<std::string> want = lines(expected);
  ASSERT_EQ(got.size(), want.size()) << actual;
  ASSERT_EQ(actual.empty() || actual.back() == '\n',
            expected.empty() || expected.back() == '\n');
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::size_t gotP = got[i].rfind(",\"p\":");
    const std::size_t wantP = want[i].rfind(",\"p\":");
    ASSERT_NE(wantP, std::string::npos);
    EXPECT_EQ(got[i].substr(0, gotP), want[i].substr(0, wantP));
    const std::string gotValue = got[i].substr(gotP + 5);
    const std::string wantValue = want[i].substr(wantP + 5);
    if (wantValue == "null}") {
      EXPECT_EQ(gotValue, wantValue);
    } else {
      const double g = std::strtod(gotValue.c_str(), nullptr);
      const double w = std::strtod(wantValue.c_str(), nullptr);
      EXPECT_LE(std::fabs(g - w), 4 * 0x1p-52 * std::fabs(w)) << got[i];
      EXPECT_EQ(gotValue.back(), '}');
    }
  }
}

// The odds line of "7:1,8:0,9:3", first met at `line` of `ledger`, whose
// one draw wins entry 9 (`drawn`) or which has no draws. Total 4 = 2^64 /
// 2^62, so the list is fair; its one draw is value 3 modulo 4, by the same
// hmac as in steepOddsLine; its entry of weight 0 has no nominal share and
// never wins; and one draw or none leaves fewer than two cells, so no test.
std::string smallOddsLine(const std::string& ledger, int line, bool drawn,
                          const std::string& weights = "7:1,8:0,9:3") {
  return "{\"weights\":\"" + weights + "\",\"first_file\":\"" + ledger +
         "\",\"first_line\":" + std::to_string(line) +
         ",\"total\":4,\"entries\":["
         "{\"id\":7,\"weight\":1,\"nominal\":0.25,"
         "\"count\":\"4611686018427387904\",\"probability\":0.25,"
         "\"observed\":0,\"expected\":" +
         (drawn ? "0.25" : "0") +
         "},"
         "{\"id\":8,\"weight\":0,\"nominal\":null,\"count\":\"0\","
         "\"probability\":0,\"observed\":0,\"expected\":0},"
         "{\"id\":9,\"weight\":3,\"nominal\":0.75,"
         "\"count\":\"13835058055282163712\",\"probability\":0.75,"
         "\"observed\":" +
         (drawn ? "1" : "0") + ",\"expected\":" + (drawn ? "0.75" : "0") +
         "}],\"bias\":0,\"draws\":" + (drawn ? "1" : "0") +
         ",\"chi2\":null,\"df\":null,\"p\":null}\n";
}

TEST(AuditOdds, OddsFileHoldsTheExactOddsOfEachList) {
  TempDir dir;
  const std::string ledger = dir.Write(
      "steep.jsonl", steepLedger() + unlimitedRecord(4002, 1, "7:1,8:0,9:3"));
  const std::string odds = dir.Path("odds.jsonl");
  const ProgramRun run = audit(dir, {"--quiet", "--odds", odds, ledger});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  expectOddsLines(readWhole(odds),
                  steepOddsLine(ledger) + smallOddsLine(ledger, 9, true));
}

// A repeated draw (seed, issue, user and salt of an earlier record) is that
// draw again, not a new sample: it is a finding, and no list counts it,
// whichever list it names. Counted, 300 repeats of the first draw would
// make the steep list deviate (Common won 308 times where 285.5 are
// expected, Rare none of 22.0: p = exp(-chi2 / 2) about 5 * 10^-6).
TEST(AuditOdds, RepeatedDrawsAreNoNewSamples) {
  TempDir dir;
  std::string records = steepLedger();
  for (int k = 0; k < 300; ++k) records += unlimitedRecord(4001, 1, kSteepList);
  // User 2's draw again, with another list: that list is met, not drawn.
  records += unlimitedRecord(4001, 2, "7:1,8:0,9:3");
  const std::string ledger = dir.Write("repeats.jsonl", records);
  const std::string odds = dir.Path("odds.jsonl");
  const ProgramRun run = audit(dir, {"--quiet", "--odds", odds, ledger});
  EXPECT_EQ(run.Status, 1) << run.Err;
  std::string findings;
  for (int line = 9; line <= 309; ++line) {
    findings +=
        "{\"file\":\"" + ledger + "\",\"line\":" + std::to_string(line) +
        ",\"finding\":\"repeated-draw\",\"issue_id\":4001,"
        "\"first_file\":\"" +
        ledger + "\",\"first_line\":" + (line < 309 ? "1" : "2") + "}\n";
  }
  EXPECT_EQ(run.Out, findings);
  expectOddsLines(readWhole(odds),
                  steepOddsLine(ledger) + smallOddsLine(ledger, 309, false));
}

// Lists whose text is longer than the checker keeps as entries, in lines
// longer than its decoder keeps: the lists of steepOddsLine and
// smallOddsLine, each followed by more empty entries than that, which the
// draw skips. Their odds, draws and findings are those of the short lists,
// the long text written where the list's text goes; a disclosure of the
// short text is the same list.
TEST(AuditOdds, LongListsAreReadInPlace) {
  TempDir dir;
  const std::string padding(kMaxKeptLineBytes + kMaxCompactListBytes, ',');
  const std::string steep = kSteepList + padding;
  const std::string small = "7:1,8:0,9:3" + padding;
  std::string records;
  for (int user = 1; user <= 8; ++user) {
    records += unlimitedRecord(4001, user, steep);
  }
  records += unlimitedRecord(4002, 1, small);
  const std::string ledger = dir.Write("long.jsonl", records);
  const std::string odds = dir.Path("odds.jsonl");
  const std::string disclosed =
      dir.Write("rates.json", "[{\"weights\":\"" + kSteepList +
                                  "\",\"rates\":{\"3\":0.95}}]");
  const ProgramRun run =
      audit(dir, {"--quiet", "--odds", odds, "--disclosed", disclosed, ledger});
  EXPECT_EQ(run.Status, 1) << run.Err;
  const std::string head = "{\"file\":\"" + ledger +
                           "\",\"line\":1,\"finding\":\"disclosure-mismatch\","
                           "\"weights\":\"" +
                           steep + "\",";
  EXPECT_TRUE(run.Out ==
              head +
                  R"("id":3,"disclosed":0.95,"exact":0.92699285747510629,)"
                  R"("precision":0.005})" +
                  "\n" + head +
                  R"("id":1,"disclosed":null,"exact":0.001463672932855431,)"
                  R"("precision":null})" +
                  "\n" + head +
                  R"("id":2,"disclosed":null,"exact":0.071543469592038278,)"
                  R"("precision":null})" +
                  "\n");
  expectOddsLines(readWhole(odds), steepOddsLine(ledger, steep) +
                                       smallOddsLine(ledger, 9, true, small));
}

// 10^5 unlimited draws (users 1 to 100000 of issue 3001) of a list whose
// rarest reward has a probability of 0.005; `keep` says whether the record
// of a user whose draw won entry `index` is written.
template <typename Keep>
std::string fairLedger(Keep keep) {
  const std::string weights =
      "1:Jackpot:5,2:Rare:45,3:Uncommon:150,4:Common:800,5:Retired:0";
  const std::vector<RewardItem> rewards = ParseRewardsString(weights);
  const DrawKey key(decodeHex(kSeed).Bytes);
  const std::vector<std::uint8_t> salt = {0x97, 0x53, 0xab};
  std::string ledger;
  for (std::int64_t user = 1; user <= 100000; ++user) {
    const auto rnd = static_cast<std::int64_t>(
        key.Draw(unlimitedMessage(3001, user, salt), 1000));
    if (keep(pickUnlimited(rewards, rnd).Index)) {
      ledger += unlimitedRecord(3001, user, weights);
    }
  }
  return ledger;
}

TEST(AuditOdds, GoodnessOfFitTestFindsDrawsThatWereDropped) {
  TempDir dir;
  const std::string fair =
      dir.Write("fair.jsonl", fairLedger([](std::size_t) { return true; }));
  const ProgramRun fairRun = audit(dir, {"--quiet", fair});
  EXPECT_EQ(fairRun.Status, 0);
  EXPECT_EQ(fairRun.Out, "");
  // Every sample deviates at a level of 1, when it is the only test.
  const ProgramRun strict =
      audit(dir, {"--quiet", "--alpha=1", "--screens=odds-deviation", fair});
  EXPECT_EQ(strict.Status, 1);
  EXPECT_EQ(splitLines(strict.Out).size(), 1u) << strict.Out;

  // Every second Jackpot draw left out.
  int jackpots = 0;
  const std::string skewed =
      dir.Write("skewed.jsonl", fairLedger([&](std::size_t index) {
                  return index != 0 || ++jackpots % 2 == 1;
                }));
  const ProgramRun run =
      audit(dir, {"--quiet", "--screens=odds-deviation", skewed});
  EXPECT_EQ(run.Status, 1);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      run.Out, match,
      std::regex("\\{\"file\":\"" + skewed +
                 "\",\"line\":1,\"finding\":\"odds-deviation\","
                 "\"weights\":\"1:Jackpot:5,2:Rare:45,3:Uncommon:150,"
                 "4:Common:800,5:Retired:0\",\"draws\":([0-9]+),"
                 "\"chi2\":[0-9.e+-]+,\"df\":3,\"p\":([0-9.e+-]+),"
                 "\"p_adjusted\":\\2\\}\n")))
      << run.Out;
  EXPECT_EQ(std::stoll(match[1]), 100000 - jackpots / 2);
  EXPECT_LT(std::strtod(match[2].str().c_str(), nullptr), 1e-9);
}

// Users 1 to 100 of kSteepList: Python's hmac (as in steepOddsLine) gives
// 0, 4 and 96 draws, where 0.146..., 7.154... and 92.699... are expected
// (repr(100 * (float(count) / 2**64))). The Jackpot alone expects fewer
// than 5: it joins Rare, the cell expecting least, for chi2 =
// (4 - (e1 + e2))**2 / (e1 + e2) + (96 - e3)**2 / e3 and p =
// math.erfc(sqrt(chi2 / 2)); its own exact test, P(X >= 0) = 1, is the
// other of the family's two tests (2p, 0.41, is no finding at 0.3).
TEST(AuditOdds, ARareEntryJoinsTheCellExpectingLeast) {
  TempDir dir;
  std::string ledger;
  for (int user = 1; user <= 100; ++user) {
    ledger += unlimitedRecord(4001, user, kSteepList);
  }
  const std::string path = dir.Write("hundred.jsonl", ledger);
  const std::string odds = dir.Path("odds.jsonl");
  const ProgramRun run =
      audit(dir, {"--quiet", "--alpha=0.3", "--screens=odds-deviation",
                  "--odds=" + odds, path});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "");
  const std::string line = readWhole(odds);
  const std::string tail =
      ",\"draws\":100,\"chi2\":1.6098081375348279,\"df\":1,"
      "\"p\":";
  const std::size_t at = line.find(tail);
  ASSERT_NE(at, std::string::npos) << line;
  const double p = std::strtod(line.c_str() + at + tail.size(), nullptr);
  EXPECT_LE(std::fabs(p - 0.2045187741458107), 4 * 0x1p-52 * p);
}

// The exact probabilities of kSteepList as the odds file writes them (see
// OddsFileHoldsTheExactOddsOfEachList): 0.0014636729328554309859...,
// 0.0715434695920382779377... and 0.9269928574751062910763... (Python's
// Decimal of Fraction(count, 2**64)). A rate holds within half a unit of
// its last digit, widened by --rate-tolerance; `precision` is that half.
TEST(AuditOdds, DisclosedRatesAreComparedWithTheExactOdds) {
  TempDir dir;
  const std::string ledger = dir.Write("steep.jsonl", steepLedger());
  const std::string head =
      "{\"file\":\"" + ledger +
      "\",\"line\":1,\"finding\":\"disclosure-mismatch\",\"weights\":\"" +
      kSteepList + "\",";
  struct Case {
    std::string rates;  // of kSteepList
    std::vector<std::string> options;
    std::string out;
  };
  const Case cases[] = {
      {R"({"1":0.001463672932855431,"2":0.071543469592038278,)"
       R"("3":0.92699285747510629})",
       {},
       ""},
      // Off by 10^-4; a JSON number is no more precise than half an ulp of
      // its double (Python: math.ulp(0.071643469592038278) / 2).
      {R"({"1":0.001463672932855431,"2":0.071643469592038278,)"
       R"("3":0.92699285747510629})",
       {},
       head +
           R"("id":2,"disclosed":0.071643469592038278,)"
           R"("exact":0.071543469592038278,"precision":6.938893903907228e-18})" +
           "\n"},
      // Rounded honestly, to few digits and in per cent.
      {R"({"1":"0.15%","2":0.0715,"3":"92.699%"})", {}, ""},
      {R"({"1":0.001,"2":"7%","3":0.9})", {}, ""},
      // A Jackpot of 0.146% disclosed as 0.2% rounds a cut away: strings
      // stay strings.
      {R"({"1":"0.2%","2":0.0715,"3":"92.699%"})",
       {},
       head +
           R"("id":1,"disclosed":"0.2%","exact":0.001463672932855431,)"
           R"("precision":5e-04})" +
           "\n"},
      // 0.0015 - 0.0014636729... = 0.0000363...
      {R"({"1":"0.2%","2":0.0715,"3":"92.699%"})",
       {"--rate-tolerance=0.00004"},
       ""},
      {R"({"1":"0.2%","2":0.0715,"3":"92.699%"})",
       {"--rate-tolerance=0.00003"},
       head +
           R"("id":1,"disclosed":"0.2%","exact":0.001463672932855431,)"
           R"("precision":5e-04})" +
           "\n"},
      // The nominal shares miss what the modulo does to them; Rare left out.
      {R"({"3":0.95,"1":0.001})",
       {},
       head +
           R"("id":3,"disclosed":0.95,"exact":0.92699285747510629,)"
           R"("precision":0.005})" +
           "\n" + head +
           R"("id":2,"disclosed":null,"exact":0.071543469592038278,)"
           R"("precision":null})" +
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rates);
    const std::string disclosed =
        dir.Write("rates.json", "[{\"weights\":\"" + kSteepList +
                                    "\",\"rates\":" + c.rates + "}]");
    std::vector<std::string> args = {"--quiet", "--disclosed", disclosed};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(ledger);
    const ProgramRun run = audit(dir, args);
    EXPECT_EQ(run.Out, c.out);
    EXPECT_EQ(run.Status, c.out.empty() ? 0 : 1);
    EXPECT_EQ(run.Err, "");
  }
}

TEST(AuditOdds, DisclosuresOutsideTheLedgerAndUnreadableOnes) {
  TempDir dir;
  const std::string ledger = dir.Write("steep.jsonl", steepLedger());
  const std::string elsewhere =
      dir.Write("elsewhere.json",
                R"([{"weights":"1:Jackpot:9000000000000000","rates":{"1":1}},)"
                R"({"weights":"1:10,2:30","rates":{}}])");
  const ProgramRun run =
      audit(dir, {"--quiet", "--disclosed", elsewhere, ledger});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            "lottery_audit: disclosed list 1 (\"1:Jackpot:9000000000000000\") "
            "is in no ledger\n"
            "lottery_audit: disclosed list 2 (\"1:10,2:30\") is in no "
            "ledger\n");

  const std::string notJson = dir.Write("bad.json", "[1]");
  const ProgramRun bad = audit(dir, {"--disclosed", notJson, ledger});
  EXPECT_EQ(bad.Status, 2);
  EXPECT_EQ(bad.Out, "");
  EXPECT_EQ(bad.Err, "lottery_audit: disclosed rates " + notJson +
                         ": entry 1: expected an object, found number\n");
  // A rate beyond [0, 1], as a JSON number or a string, is refused.
  for (const std::string rate : {"-0.001", "2", "1e308", "\"101%\""}) {
    SCOPED_TRACE(rate);
    const std::string outside =
        dir.Write("outside.json",
                  R"([{"weights":"1:Jackpot:9000000000000000","rates":{"1":)" +
                      rate + "}}]");
    const ProgramRun refused = audit(dir, {"--disclosed", outside, ledger});
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "lottery_audit: disclosed rates " + outside +
                               ": entry 1: rate of reward 1 is out of range\n");
  }
  const std::string missing = dir.Path("missing.json");
  const ProgramRun absent = audit(dir, {"--disclosed", missing, ledger});
  EXPECT_EQ(absent.Status, 2);
  EXPECT_EQ(absent.Err,
            "lottery_audit: open " + missing + ": no such file or directory\n");
  const ProgramRun noOdds =
      audit(dir, {"--odds", dir.Path("none/odds.jsonl"), ledger});
  EXPECT_EQ(noOdds.Status, 2);
  EXPECT_EQ(noOdds.Err, "lottery_audit: open " + dir.Path("none/odds.jsonl") +
                            ": no such file or directory\n");
}

// An unlimited record of kSeed with `time` (JSON, empty for none).
std::string timedRecord(std::int64_t user, const std::string& weights,
                        const std::string& time) {
  std::string record = unlimitedRecord(5001, user, weights);
  if (!time.empty()) record.insert(record.size() - 2, ",\"time\":" + time);
  return record;
}

// Times from Python's calendar.timegm: 2026-04-01T00:00:00Z is 1775001600,
// 2026-04-03T00:00:00Z 1775174400 and 2026-04-04T00:00:00Z 1775260800
// (2026-04-04T09:00:00+09:00 is the same instant). Rates of whole per
// cents hold for both lists, whatever was drawn: their exact odds are
// within 10^-17 of them.
const std::string kTimedList = "1:1,2:30,3:69";
const std::string kPairList = "4:1,5:1";
const std::string kTimedRates = R"({"1":"1%","2":"30%","3":"69%"})";
const std::string kPairRates = R"({"4":"50%","5":"50%"})";

// kTimedList drawn on April 1 (line 1), 3 (lines 3 and 5, RFC 3339 and
// Unix seconds) and 4 (lines 6 and 7), and once without a time (line 4);
// kPairList on April 1 (line 2).
std::string timedLedger() {
  return timedRecord(1, kTimedList, "1775001600") +
         timedRecord(2, kPairList, "1775001660") +
         timedRecord(3, kTimedList, R"("2026-04-03T00:00:00Z")") +
         timedRecord(4, kTimedList, "") +
         timedRecord(5, kTimedList, "1775178000") +
         timedRecord(6, kTimedList, R"("2026-04-04T09:00:00+09:00")") +
         timedRecord(7, kTimedList, "1775260900");
}

std::string entry(const std::string& weights, const std::string& rates,
                  const std::string& times) {
  return R"({"weights":")" + weights + R"(","rates":)" + rates +
         (times.empty() ? "" : "," + times) + "}";
}

const std::string kUntilApril3 = R"("until":"2026-04-03T00:00:00Z")";
const std::string kFromApril3 = R"("from":"2026-04-03T00:00:00Z")";
const std::string kFromApril4 = R"("from":"2026-04-04T00:00:00Z")";

// A history whose entries are in force at every draw's time: nothing to
// find, and the draw without a time is checked against no period.
TEST(AuditTablesInForce, AHistoryThatCoversTheLedgerGivesNothing) {
  TempDir dir;
  const std::string ledger = dir.Write("timed.jsonl", timedLedger());
  const std::string history = dir.Write(
      "history.json", "[" + entry(kTimedList, kTimedRates, kUntilApril3) + "," +
                          entry(kPairList, kPairRates, "") + "," +
                          entry(kTimedList, kTimedRates, kFromApril3) + "]");
  const ProgramRun run =
      audit(dir, {"--quiet", "--disclosed", history, ledger});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "");
  // The draw without a time could not be checked: the audit says so.
  EXPECT_EQ(run.Err,
            "lottery_audit: 1 unlimited draw has no time: not checked "
            "against the disclosure's periods\n");
}

// kTimedList undisclosed for one day, April 3, in which it was drawn
// twice with a time (and once without, which no period holds): one
// finding at the first of them, naming the entry in force that shares the
// most reward IDs with it (entry 3, all three; entry 4 shares one).
// kPairList is disclosed only from April 4 but drawn on April 1: a finding
// for the period before April 3 (entry 1 in force, no reward ID shared),
// and a note that its entry's period has no draw. Findings go list by list
// (in the order of their first records), each list's in period order.
TEST(AuditTablesInForce, ADayWithoutItsTableGivesOneFindingPerListAndPeriod) {
  TempDir dir;
  const std::string ledger = dir.Write("timed.jsonl", timedLedger());
  const std::string history =
      dir.Write("history.json",
                "[" + entry(kTimedList, kTimedRates, kUntilApril3) + "," +
                    entry(kTimedList, kTimedRates, kFromApril4) + "," +
                    entry("1:2,2:30,3:68", "{}",
                          kFromApril3 + R"(,"until":"2026-04-04T00:00:00Z")") +
                    "," + entry("1:1,9:9", "{}", kFromApril3) + "," +
                    entry(kPairList, kPairRates, kFromApril4) + "]");
  const ProgramRun run =
      audit(dir, {"--quiet", "--disclosed", history, ledger});
  EXPECT_EQ(run.Status, 1);
  const std::string head = "{\"file\":\"" + ledger + "\",\"line\":";
  EXPECT_EQ(
      run.Out,
      head + R"(3,"finding":"undisclosed-table","weights":")" + kTimedList +
          R"(","from":1775174400,"until":1775260800,"draws":2,)"
          R"("nearest":3})" +
          "\n" + head + R"(2,"finding":"undisclosed-table","weights":")" +
          kPairList +
          R"(","from":null,"until":1775174400,"draws":1,"nearest":1})" + "\n");
  EXPECT_EQ(run.Err,
            "lottery_audit: disclosed list 3 (\"1:2,2:30,3:68\") is in no "
            "ledger\n"
            "lottery_audit: disclosed list 4 (\"1:1,9:9\") is in no ledger\n"
            "lottery_audit: disclosed list 5 (\"4:1,5:1\") is in no draw of "
            "its period\n"
            "lottery_audit: 1 unlimited draw has no time: not checked "
            "against the disclosure's periods\n");
  // Before any entry starts, none is in force: the nearest is null. Draws
  // without a time are not checked against the periods.
  const std::string later = dir.Write(
      "later.json", "[" + entry(kTimedList, kTimedRates, kFromApril4) + "]");
  const std::string untimed =
      dir.Write("untimed.jsonl", timedRecord(1, kTimedList, "") +
                                     timedRecord(2, kTimedList, "1775001600"));
  const ProgramRun none =
      audit(dir, {"--quiet", "--disclosed", later, untimed});
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(none.Out,
            "{\"file\":\"" + untimed +
                R"(","line":2,"finding":"undisclosed-table","weights":")" +
                kTimedList +
                R"(","from":null,"until":1775260800,"draws":1,)"
                R"("nearest":null})" +
                "\n");
  EXPECT_EQ(none.Err, "lottery_audit: disclosed list 1 (\"" + kTimedList +
                          "\") is in no draw of its period\n"
                          "lottery_audit: 1 unlimited draw has no time: not "
                          "checked against the disclosure's periods\n");
}

}  // namespace
}  // namespace lottery_verifier

// The screens' sums: two books of consecutive parts of a ledger merge into
// exactly the book of the whole ledger, whichever the cut, for every
// screen's test.

#include "tools/lottery_verifier/audit/screens/screen_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/findings/json_writer.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/screens/lucky_user.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"

namespace lottery_verifier {
namespace {

constexpr double kAlpha = 0.001;

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// A ledger of both draws: unlimited draws of 40 players from two lists with
// times over a few weeks (some lines without), repeated draws among them
// (salt "a1"); ichiban claims of 100 issues of two small pools, with and
// without players, some slots claimed twice.
std::string mixedLedger() {
  std::mt19937_64 random(7);
  std::string ledger;
  // The third list's one entry is its top: every draw of it is top.
  const std::string lists[] = {"1:Top:1,2:20,3:79", "1:3,2:3,5:94", "4:1"};
  const std::string pools[] = {"1:1,2:9,3:90", "7:2,8:48"};
  for (int k = 0; k < 6000; ++k) {
    const std::uint64_t roll = random() % 10;
    if (roll < 7) {
      const std::uint64_t user = 1 + random() % 40;
      const std::uint64_t salt = k % 97 == 5 ? 1 : random() % 1000000;
      ledger += R"({"mode":"unlimited","seed":")" + kSeed +
                R"(","issue_id":1,"user_id":)" + std::to_string(user) +
                R"(,"salt":"a)" + std::to_string(salt) + R"(","weights":")" +
                lists[user % 3] + "\"";
      if (roll != 0) {
        ledger += R"(,"time":)" + std::to_string(1700000000 + 600 * k);
      }
      ledger += "}\n";
    } else {
      const std::uint64_t issue = random() % 100;
      ledger += R"({"mode":"ichiban","seed":")" + kSeed + R"(","issue_id":)" +
                std::to_string(100 + issue) + R"(,"slot_index":)" +
                std::to_string(1 + random() % (issue % 2 == 0 ? 100 : 50)) +
                R"(,"rewards":")" + pools[issue % 2] + "\"";
      if (roll != 9) {
        ledger += R"(,"user_id":)" + std::to_string(1 + random() % 40);
      }
      ledger += "}\n";
    }
  }
  return ledger;
}

// Every field a test's finding writes, and its p-values, exactly.
void expectSameTests(const ScreenOutcome& got, const ScreenOutcome& want) {
  EXPECT_EQ(got.Certain, want.Certain);
  EXPECT_EQ(got.Unreachable, want.Unreachable);
  EXPECT_EQ(got.LeftOut, want.LeftOut);
  ASSERT_EQ(got.Tests.size(), want.Tests.size());
  for (std::size_t k = 0; k < want.Tests.size(); ++k) {
    SCOPED_TRACE(k);
    const ScreenTest& a = got.Tests[k];
    const ScreenTest& b = want.Tests[k];
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Order, b.Order);
    EXPECT_EQ(a.Place, b.Place);
    EXPECT_EQ(a.UserID, b.UserID);
    EXPECT_EQ(a.Count, b.Count);
    EXPECT_EQ(a.Top, b.Top);
    EXPECT_EQ(a.Expected, b.Expected);
    EXPECT_EQ(a.Chi.has_value(), b.Chi.has_value());
    if (a.Chi && b.Chi) {
      EXPECT_EQ(a.Chi->Chi2, b.Chi->Chi2);
      EXPECT_EQ(a.Chi->DegreesOfFreedom, b.Chi->DegreesOfFreedom);
    }
    EXPECT_EQ(a.P, b.P);
    EXPECT_EQ(a.MinP, b.MinP);
    EXPECT_EQ(a.Adjusted, b.Adjusted);
    EXPECT_EQ(a.Time, b.Time);
  }
}

TEST(ScreenCounts, PartsMergeIntoTheWhole) {
  const std::string ledger = mixedLedger();
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> lines;
  checker.StartBatch();
  checker.CheckChunk(ledger, 1, &lines);
  RecordComparer comparer;
  comparer.Admit(0, lines);
  comparer.Resolve();
  const auto positions = comparer.TopPositions();
  ASSERT_FALSE(positions.empty());
  auto fill = [&](ScreenCounts& screens, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) screens.Add(0, lines[k]);
    for (const auto& [issue, bins] : positions) {
      screens.SetPositions(issue, bins);
    }
  };
  const WindowRule windows{3 * 86400, 400};
  ScreenCounts whole(windows);
  fill(whole, 0, lines.size());
  const ScreenOutcome want = runScreens(whole, {}, kAllScreens, kAlpha);
  // Every screen has tests here, so that each one's merge is held.
  std::size_t kinds = 0;
  for (FindingKind kind : {FindingKind::kLuckyUser, FindingKind::kWithheldTop,
                           FindingKind::kSlotPosition, FindingKind::kOddsDrift,
                           FindingKind::kPityPattern}) {
    for (const ScreenTest& test : want.Tests) {
      if (test.Kind == kind) {
        ++kinds;
        break;
      }
    }
  }
  EXPECT_EQ(kinds, 5u) << want.Tests.size() << " tests";
  // Cuts at the start, the end, and inside players' runs and windows.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, lines.size() / 3,
                          lines.size() / 2 + 7, lines.size()}) {
    SCOPED_TRACE(cut);
    ScreenCounts first(windows), second(windows);
    fill(first, 0, cut);
    fill(second, cut, lines.size());
    first.Merge(std::move(second));
    expectSameTests(runScreens(first, {}, kAllScreens, kAlpha), want);
    // The pools' claims per prize, which their fairness tests read.
    ASSERT_EQ(first.Pools().size(), whole.Pools().size());
    for (std::size_t k = 0; k < whole.Pools().size(); ++k) {
      EXPECT_EQ(first.Pools()[k].Observed, whole.Pools()[k].Observed);
      EXPECT_EQ(first.Pools()[k].FirstRecord, whole.Pools()[k].FirstRecord);
    }
  }
  // Three parts, merged one after another.
  ScreenCounts a(windows), b(windows), c(windows);
  fill(a, 0, 1600);
  fill(b, 1600, 3800);
  fill(c, 3800, lines.size());
  a.Merge(std::move(b));
  a.Merge(std::move(c));
  expectSameTests(runScreens(a, {}, kAllScreens, kAlpha), want);
}

// A test whose least p-value is not below the level can give no finding
// and changes none (Tarone's steps never count it): in a ledger of many
// lists of one draw, each of a player of its own, such tests are counted,
// not kept, and the family's size is what it was.
TEST(ScreenCounts, TestsThatCannotReachTheLevelAreCountedNotKept) {
  std::string ledger;
  auto draw = [&](int user, int salt, const std::string& weights) {
    ledger += R"({"mode":"unlimited","seed":")" + kSeed +
              R"(","issue_id":1,"user_id":)" + std::to_string(user) +
              R"(,"salt":")" + std::to_string(100000 + salt) +
              R"(","weights":")" + weights + R"("})" + "\n";
  };
  constexpr int kLists = 500, kPlayers = 20, kDraws = 3000;
  for (int k = 0; k < kLists; ++k) {
    draw(1000 + k, k, "1:" + std::to_string(1 + k) + ",2:7");
  }
  // One list of many draws: no top in 3,000 draws at 1 in 100 has
  // P = 0.99^3000, a withheld-top test that can reach any level here.
  for (int k = 0; k < kDraws; ++k)
    draw(1 + k % kPlayers, kLists + k, "1:1,2:99");
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> lines;
  checker.StartBatch();
  checker.CheckChunk(ledger, 1, &lines);
  ScreenCounts screenCounts;
  for (const CheckedLine& line : lines) {
    ASSERT_FALSE(line.Invalid) << line.Line;
    screenCounts.Add(0, line);
  }
  ScreenSet only{};
  only[*findScreen("withheld-top")] = true;
  only[*findScreen("lucky-user")] = true;
  const ScreenOutcome outcome = runScreens(screenCounts, {}, only, kAlpha);
  std::size_t withheld = 0;
  for (const ScreenTest& test : outcome.Tests) {
    EXPECT_LT(test.MinP, kAlpha);
    withheld += test.Kind == FindingKind::kWithheldTop ? 1 : 0;
  }
  EXPECT_EQ(withheld, 1u);
  // A test a list and a test a player, kept or not.
  EXPECT_EQ(outcome.Tests.size() + outcome.Certain + outcome.Unreachable,
            std::size_t{kLists + 1 + kLists + kPlayers});
  EXPECT_GE(outcome.Unreachable, std::size_t{kLists});
  EXPECT_GE(outcome.LeftOut, outcome.Unreachable);
}

// Windows by time over the whole range of times and lengths. Known answers
// from Python's integers: t // s and (t // s) * s.
TEST(ScreenCounts, TimeWindowsAtBothEndsOfTheRange) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kWeek = 604800;
  struct Case {
    std::int64_t Time;
    std::int64_t Seconds;
    std::int64_t Window;
    std::string Start;
  };
  const Case cases[] = {
      {kMin, kWeek, -15250284452472, "-9223372036855065600"},
      {kMin + 1, kWeek, -15250284452472, "-9223372036855065600"},
      {-1, kWeek, -1, "-604800"},
      {0, kWeek, 0, "0"},
      {kMax, kWeek, 15250284452471, "9223372036854460800"},
      {kMin, kMax, -2, "-18446744073709551614"},
      {kMin + 1, kMax, -1, "-9223372036854775807"},
      {-1, kMax, -1, "-9223372036854775807"},
      {kMax, kMax, 1, "9223372036854775807"},
      {kMin, kMax - 1, -2, "-18446744073709551612"},
      {kMin, 1, kMin, "-9223372036854775808"},
      {kMax, 1, kMax, "9223372036854775807"},
      {kMin, 2, -4611686018427387904, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Time) + " in windows of " +
                 std::to_string(c.Seconds) + " s");
    const WindowRule rule{c.Seconds, 1};
    EXPECT_EQ(timeWindow(c.Time, rule), c.Window);
    EXPECT_EQ(timeWindowStart(c.Window, rule), c.Start);
  }

  // The charts file: each window starts at or before its first record.
  TempDir dir;
  std::string ledger;
  for (const auto& [time, salt] :
       {std::pair{kMin, "a1"}, std::pair{-1L, "a2"}, std::pair{kMax, "a3"}}) {
    ledger += R"({"mode":"unlimited","seed":")" + kSeed +
              R"(","issue_id":7,"user_id":1,"salt":")" + salt +
              R"(","weights":"1:1,2:3","time":)" + std::to_string(time) + "}\n";
  }
  const std::string path = dir.Write("times.jsonl", ledger);
  for (const auto& [window, starts] :
       {std::pair<std::string, std::string>{
            "7d", R"("start":-9223372036855065600,"time":-9223372036854775808,)"
                  R"("start":-604800,"time":-1,)"
                  R"("start":9223372036854460800,"time":9223372036854775807,)"},
        {"9223372036854775807s",
         R"("start":-18446744073709551614,"time":-9223372036854775808,)"
         R"("start":-9223372036854775807,"time":-1,)"
         R"("start":9223372036854775807,"time":9223372036854775807,)"}}) {
    SCOPED_TRACE(window);
    const ProgramRun run =
        runProgram(dir, LV_AUDIT_BINARY,
                   {"--quiet", "--window=" + window,
                    "--charts=" + dir.Path("charts.jsonl"), path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const std::string charts = readWhole(dir.Path("charts.jsonl"));
    std::string got;
    for (std::size_t at = charts.find("\"start\":"); at != std::string::npos;
         at = charts.find("\"start\":", at + 1)) {
      const std::size_t end = charts.find(",\"draws\"", at);
      got += charts.substr(at, end - at) + ",";
    }
    EXPECT_EQ(got, starts);
  }
}

// A book counts only what the screens that run read: each screen alone
// gives the same tests from a book of its needs as from a book of
// everything, and a book for odds-deviation alone (whose tests come from
// the ledger book) keeps no list or player, only the pools' claims per
// prize that the odds lines write and each issue's claims, which the law
// of a pool's rare prizes takes.
TEST(ScreenCounts, KeepsOnlyWhatTheScreensRunRead) {
  const std::string ledger = mixedLedger();
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> lines;
  checker.StartBatch();
  checker.CheckChunk(ledger, 1, &lines);
  RecordComparer comparer;
  comparer.Admit(0, lines);
  comparer.Resolve();
  const WindowRule windows{3 * 86400, 400};
  auto fill = [&](ScreenCounts& screens) {
    for (const CheckedLine& line : lines) screens.Add(0, line);
    for (const auto& [issue, bins] : comparer.TopPositions()) {
      screens.SetPositions(issue, bins);
    }
  };
  ScreenCounts whole(windows);
  fill(whole);
  for (std::size_t s = 0; s < kScreens; ++s) {
    SCOPED_TRACE(kScreenTable[s]->Name);
    ScreenSet only{};
    only[s] = true;
    ScreenCounts kept(windows, screenNeeds(only, false));
    fill(kept);
    const ScreenOutcome got = runScreens(kept, {}, only, 0.001);
    expectSameTests(got, runScreens(whole, {}, only, 0.001));
    EXPECT_EQ(got.Skipped, runScreens(whole, {}, only, 0.001).Skipped);
    if (kScreenTable[s] != &kOddsDeviationScreen) continue;
    EXPECT_TRUE(kept.WeightLists().empty());
    // Each issue's claims, for the law of a pool's rare prizes.
    ASSERT_EQ(kept.Issues().size(), whole.Issues().size());
    for (std::size_t k = 0; k < whole.Issues().size(); ++k) {
      EXPECT_EQ(kept.Issues()[k].Claims, whole.Issues()[k].Claims);
      EXPECT_FALSE(kept.Issues()[k].Positions.has_value());
    }
    EXPECT_EQ(kept.Users().Size(), 0u);
    EXPECT_TRUE(kept.ClaimRuns().empty());
    ASSERT_EQ(kept.Pools().size(), whole.Pools().size());
    for (std::size_t k = 0; k < whole.Pools().size(); ++k) {
      EXPECT_EQ(kept.Pools()[k].Observed, whole.Pools()[k].Observed);
      EXPECT_EQ(kept.Pools()[k].FirstRecord, whole.Pools()[k].FirstRecord);
    }
  }
  // The charts read the lists, their windows and the players.
  ScreenSet none{};
  const ScreenNeeds charts = screenNeeds(none, true);
  EXPECT_TRUE(charts.Lists && charts.Users && charts.Windows);
  EXPECT_FALSE(charts.Gaps);
}

}  // namespace
}  // namespace lottery_verifier

namespace lottery_verifier {
namespace {

// Each screen's counts, and the book's, survive the encoding that parts of
// an audit hand each other: for the book of each row's needs (and of all
// of them), decoding what Encode wrote and encoding it again gives the same
// bytes and the same tests; merging the encoding of a later part gives the
// whole's tests; and an encoding cut short anywhere is refused.
TEST(ScreenCounts, EachScreensCountsRoundTripThroughTheEncoding) {
  const std::string ledger = mixedLedger();
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> lines;
  checker.StartBatch();
  checker.CheckChunk(ledger, 1, &lines);
  RecordComparer comparer;
  comparer.Admit(0, lines);
  comparer.Resolve();
  const WindowRule windows{3 * 86400, 400};
  auto fill = [&](ScreenCounts& screens, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) screens.Add(0, lines[k]);
    for (const auto& [issue, bins] : comparer.TopPositions()) {
      screens.SetPositions(issue, bins);
    }
  };
  auto encode = [](const ScreenCounts& screens) {
    std::string bytes;
    ByteWriter out(&bytes);
    screens.Encode(out);
    return bytes;
  };
  std::vector<ScreenSet> sets;
  for (std::size_t s = 0; s < kScreens; ++s) {
    ScreenSet only{};
    only[s] = true;
    sets.push_back(only);
  }
  sets.push_back(kAllScreens);
  for (const ScreenSet& run : sets) {
    std::string name;
    for (std::size_t s = 0; s < kScreens; ++s) {
      if (run[s]) name += std::string(kScreenTable[s]->Name) + " ";
    }
    SCOPED_TRACE(name);
    const ScreenNeeds needs = screenNeeds(run, false);
    ScreenCounts whole(windows, needs);
    fill(whole, 0, lines.size());
    const ScreenOutcome want = runScreens(whole, {}, run, kAlpha);
    const std::string bytes = encode(whole);

    ScreenCounts decoded;
    ByteReader in(bytes);
    ASSERT_TRUE(decoded.Decode(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(encode(decoded), bytes);
    const ScreenOutcome got = runScreens(decoded, {}, run, kAlpha);
    expectSameTests(got, want);
    EXPECT_EQ(got.Skipped, want.Skipped);

    const std::size_t cut = lines.size() / 2 + 11;
    ScreenCounts first(windows, needs), second(windows, needs);
    fill(first, 0, cut);
    fill(second, cut, lines.size());
    const std::string later = encode(second);
    ByteReader laterIn(later);
    ASSERT_TRUE(first.MergeEncoded(laterIn));
    expectSameTests(runScreens(first, {}, run, kAlpha), want);

    // Cut short: a few hundred places over the whole, and each of the last
    // bytes.
    const std::size_t step = std::max<std::size_t>(1, bytes.size() / 300);
    for (std::size_t size = 0; size < bytes.size();
         size += size + 64 >= bytes.size() ? 1 : step) {
      ScreenCounts damaged;
      ByteReader shortIn(std::string_view(bytes).substr(0, size));
      EXPECT_FALSE(damaged.Decode(shortIn)) << size << " of " << bytes.size();
    }
  }
}

}  // namespace
}  // namespace lottery_verifier

namespace lottery_verifier {
namespace {

// Records what the rows write of the charts: the places they name, and the
// players' lines each with its head (the player alone, the object left
// open).
class RecordedChart final : public ChartLines {
 public:
  void Place(std::string_view key, std::uint64_t packed,
             JsonWriter& json) override {
    json.Text(key, "ledger.jsonl")
        .Unsigned(json_key::kFirstLine, unpackPlace(packed).Line);
  }
  JsonWriter& Player(std::int64_t userID, std::uint64_t firstRecord) override {
    Players.emplace_back();
    json_ = JsonWriter(&Players.back());
    json_.BeginObject().Integer(json_key::kUserID, userID);
    Firsts.push_back(firstRecord);
    return json_;
  }
  std::vector<std::string> Players;
  std::vector<std::uint64_t> Firsts;

 private:
  JsonWriter json_{nullptr};
};

// Each kind of charts line (a weight list's, a pool list's, a player's) is
// written by the row of the screen that reads those counts, after the head
// the charts file writes: the drift screen's windows, slot-position's tenths
// of the slots, lucky-user's players in the order of their first records;
// and the charts need what those rows need.
TEST(ScreenCounts, EachChartsLineIsWrittenByItsScreensRow) {
  const std::string ledger = mixedLedger();
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> lines;
  checker.StartBatch();
  checker.CheckChunk(ledger, 1, &lines);
  RecordComparer comparer;
  comparer.Admit(0, lines);
  comparer.Resolve();
  ScreenCounts screens(WindowRule{3 * 86400, 400});
  for (const CheckedLine& line : lines) screens.Add(0, line);
  for (const auto& [issue, bins] : comparer.TopPositions()) {
    screens.SetPositions(issue, bins);
  }
  ASSERT_FALSE(screens.WeightLists().empty());
  ASSERT_FALSE(screens.Pools().empty());
  RecordedChart chart;
  // The members every row writes of list `list`, as one object.
  auto membersOf = [&](ListRef list) {
    std::string text;
    JsonWriter json(&text);
    json.BeginObject();
    for (const ScreenDef* row : kScreenTable) {
      if (row->ChartList != nullptr) row->ChartList(screens, list, chart, json);
    }
    json.EndObject();
    return text;
  };
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  for (std::size_t k = 0; k < screens.WeightLists().size(); ++k) {
    SCOPED_TRACE(k);
    const WeightScreens& list = screens.WeightLists()[k];
    const std::string text = membersOf(weightRef(k));
    const bool byTime = list.Untimed == 0;
    EXPECT_EQ(text.rfind(std::string(R"({"top_probability":)") +
                             formatJsonDouble(list.Top.Probability) +
                             R"(,"windows_by":")" +
                             (byTime ? "time" : "lines") + R"(","windows":[)",
                         0),
              0u)
        << text;
    // A window each, with its place.
    EXPECT_EQ(count(text, R"({"first_file":"ledger.jsonl","first_line":)"),
              byTime ? list.ByTime.size() : list.ByLines.size());
  }
  for (std::size_t k = 0; k < screens.Pools().size(); ++k) {
    SCOPED_TRACE(k);
    const PoolScreens& pool = screens.Pools()[k];
    const std::string text = membersOf(poolRef(k));
    const std::string head = R"({"pool":)" + std::to_string(pool.PoolSize) +
                             R"(,"top_slots":)" +
                             std::to_string(pool.Top.Slots) + R"(,"issues":)";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find(R"(,"positions":[)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(,"bin_slots":[)"), std::string::npos) << text;
  }
  std::size_t playerRows = 0;
  for (const ScreenDef* row : kScreenTable) {
    if (row->ChartPlayers == nullptr) continue;
    ++playerRows;
    EXPECT_EQ(row, &kLuckyUserScreen);
    row->ChartPlayers(screens, chart);
  }
  EXPECT_EQ(playerRows, 1u);
  const std::vector<PlayerLuck> luck = playersLuck(screens);
  ASSERT_EQ(chart.Players.size(), luck.size());
  ASSERT_FALSE(luck.empty());
  for (std::size_t k = 0; k < luck.size(); ++k) {
    EXPECT_EQ(chart.Firsts[k], luck[k].FirstRecord);
    EXPECT_EQ(chart.Players[k],
              R"({"user_id":)" + std::to_string(luck[k].UserID) +
                  R"(,"draws":)" + std::to_string(luck[k].Draws) +
                  R"(,"top":)" + std::to_string(luck[k].Top) +
                  R"(,"expected":)" + formatJsonDouble(luck[k].Expected));
    if (k > 0) EXPECT_LT(chart.Firsts[k - 1], chart.Firsts[k]);
  }
  // The charts need what the rows that chart need, and no more.
  ScreenNeeds charted = kNeedsNothing;
  for (const ScreenDef* row : kScreenTable) {
    if (row->ChartList == nullptr && row->ChartPlayers == nullptr) continue;
    charted.Issues |= row->Needs.Issues;
    charted.Lists |= row->Needs.Lists;
    charted.Users |= row->Needs.Users;
    charted.Windows |= row->Needs.Windows;
    charted.Gaps |= row->Needs.Gaps;
  }
  charted = impliedNeeds(charted);
  const ScreenNeeds got = screenNeeds(ScreenSet{}, true);
  EXPECT_EQ(got.Issues, charted.Issues);
  EXPECT_EQ(got.Lists, charted.Lists);
  EXPECT_EQ(got.Users, charted.Users);
  EXPECT_EQ(got.Windows, charted.Windows);
  EXPECT_EQ(got.Gaps, charted.Gaps);
}

}  // namespace
}  // namespace lottery_verifier

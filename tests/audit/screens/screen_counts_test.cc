// The screens' sums: two books of consecutive parts of a ledger merge into
// exactly the book of the whole ledger, whichever the cut, for every
// screen's test.

#include "tools/lottery_verifier/audit/screens/screen_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// The mixed ledger's lines, checked one by one and compared with the ones
// before them, as the batch checker hands them to the screens.
struct ComparedLedger {
  std::string Text = mixedLedger();
  LineChecker Checker{SeedHashOf::kText};
  std::vector<CheckedLine> Lines;
  RecordComparer Comparer;

  ComparedLedger() {
    Checker.StartBatch();
    Checker.CheckChunk(Text, 1, &Lines);
    Comparer.Admit(0, Lines);
    Comparer.Resolve();
  }
};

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
    EXPECT_EQ(a.Run, b.Run);
    EXPECT_EQ(a.Last, b.Last);
  }
}

TEST(ScreenCounts, PartsMergeIntoTheWhole) {
  ComparedLedger compared;
  const std::vector<CheckedLine>& lines = compared.Lines;
  RecordComparer& comparer = compared.Comparer;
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
  for (FindingKind kind :
       {FindingKind::kLuckyUser, FindingKind::kWithheldTop,
        FindingKind::kSlotPosition, FindingKind::kOddsDrift,
        FindingKind::kPityPattern, FindingKind::kTopAbsence}) {
    for (const ScreenTest& test : want.Tests) {
      if (test.Kind == kind) {
        ++kinds;
        break;
      }
    }
  }
  EXPECT_EQ(kinds, 6u) << want.Tests.size() << " tests";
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
// the record comparer) keeps no list or player, only the pools' claims per
// prize that the odds lines write and each issue's claims, which the law
// of a pool's rare prizes takes.
TEST(ScreenCounts, KeepsOnlyWhatTheScreensRunRead) {
  ComparedLedger compared;
  const std::vector<CheckedLine>& lines = compared.Lines;
  RecordComparer& comparer = compared.Comparer;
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
    EXPECT_EQ(kept.PlayerEntries(), 0u);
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

// Each screen's counts, and the book's, survive the encoding that parts of
// an audit hand each other: for the book of each row's needs (and of all
// of them), decoding what Encode wrote and encoding it again gives the same
// bytes and the same tests; merging the encoding of a later part gives the
// whole's tests; and an encoding cut short anywhere is refused.
TEST(ScreenCounts, EachScreensCountsRoundTripThroughTheEncoding) {
  ComparedLedger compared;
  const std::vector<CheckedLine>& lines = compared.Lines;
  RecordComparer& comparer = compared.Comparer;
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
    // bytes; refused naming a field, and the reader tells the same.
    const std::size_t step = std::max<std::size_t>(1, bytes.size() / 300);
    for (std::size_t size = 0; size < bytes.size();
         size += size + 64 >= bytes.size() ? 1 : step) {
      ScreenCounts damaged;
      ByteReader shortIn(std::string_view(bytes).substr(0, size));
      const Status decoded = damaged.Decode(shortIn);
      ASSERT_FALSE(decoded) << size << " of " << bytes.size();
      EXPECT_EQ(decoded.error().Message.rfind("bad ", 0), 0u);
      EXPECT_NE(decoded.error().Message, "bad field");
      EXPECT_EQ(decoded.error().Message, shortIn.Check().error().Message);
    }
    // The last byte cut: the last count, checked against the bytes left
    // for its items.
    ScreenCounts damaged;
    ByteReader shortIn(std::string_view(bytes).substr(0, bytes.size() - 1));
    EXPECT_EQ(damaged.Decode(shortIn).error().Message, "bad claim run count");
  }
}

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
  ComparedLedger compared;
  const std::vector<CheckedLine>& lines = compared.Lines;
  RecordComparer& comparer = compared.Comparer;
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

// A book written here field by field, as its encoding lays it out (the
// layout stated once more, independently of ScreenCounts::Encode): the
// window rule; a weight list of two entries, the first top, with one
// window by time and its finished runs of two lengths, its runs without a
// top (a draw, the top, two draws); a pool list of two prizes; an issue of
// it; a player of each list; a run of claims.
struct HandBook {
  std::int64_t Seconds = 3600;
  std::uint64_t Lines = 100;
  std::uint64_t WeightLists = 1;
  std::uint64_t TextLength = 7;  // of the text written, "1:1,2:3"
  std::uint64_t Entries = 2;
  std::uint64_t TopEntries = 2;
  std::uint64_t PastCell = 0;     // a window's first cell past the list's
  std::uint64_t LineWindows = 0;  // one written at most
  std::uint64_t LineLedger = 0;
  std::uint64_t AbsenceTail = 2;
  std::uint64_t AbsenceTailFirst = 7;
  std::uint64_t GapLengths = 2;  // distinct lengths of finished runs
  std::uint64_t GapSecondLength = 5;
  std::uint64_t GapSecondRuns = 2;
  std::uint64_t PoolLists = 1;
  std::uint64_t Prizes = 2;
  std::uint64_t IssuePool = 0;
  std::uint64_t WeightPlayerList = 0;
  std::uint64_t WeightPlayerDraws = 3;
  std::uint64_t PoolPlayerLead = packRun(0, 2);
  std::uint64_t RunList = std::uint64_t{1} << 31;  // the pool list
  bool SecondWeightList = false;                   // the first written twice
  std::int64_t StakeLeast = 300;  // of its one stake bin, that of 300

  std::string Bytes() const {
    std::string bytes;
    ByteWriter out(&bytes);
    out.I64(Seconds);
    out.U64(Lines);
    out.U64(WeightLists + (SecondWeightList ? 1 : 0));
    for (int k = 0; k < (SecondWeightList ? 2 : 1); ++k) {
      out.Fixed(Digest{7});
      out.U64(TextLength);
      bytes += "1:1,2:3";
      out.U64(5);  // first record
      out.U64(Entries);
      out.U64(TopEntries);
      for (std::uint64_t e = 0; e < TopEntries; ++e) out.Bool(e == 0);
      out.F64(0.25);
      out.U64(0);  // a weight list's top slots
      out.U64(4);  // draws
      out.U64(1);  // tops
      out.U64(0);  // untimed
      out.U64(1);  // windows by time
      out.I64(2);  // its key
      const std::size_t cells = driftCellsOf(2);
      for (std::size_t c = 0; c < kDriftCells; ++c) {
        out.U64(c < cells ? 2 - c / 2 : c == cells ? PastCell : 0);
      }
      out.U64(5);  // first record
      out.Bool(true);
      out.I64(7200);
      out.U64(LineWindows);
      for (std::uint64_t w = 0; w < std::min<std::uint64_t>(LineWindows, 1);
           ++w) {
        out.U64(LineLedger);
        out.U64(0);
        for (std::size_t c = 0; c < kDriftCells; ++c) out.U64(0);
        out.U64(0);
        out.Bool(false);
        out.I64(0);
      }
      out.U64(GapLengths);  // finished runs: 1 of 3 draws, then the second
      out.U64(3);
      out.U64(1);
      out.U64(GapSecondLength);
      out.U64(GapSecondRuns);
      // Runs without a top: the lead, the tail and the last draw, none
      // between two tops.
      for (std::uint64_t field :
           {std::uint64_t{1}, std::uint64_t{5}, std::uint64_t{5}, AbsenceTail,
            AbsenceTailFirst, std::uint64_t{8}, std::uint64_t{0},
            std::uint64_t{0}, std::uint64_t{0}}) {
        out.U64(field);
      }
      out.U64(1);  // stake bins: draws of 300 and 301, one top
      out.U64(stakeBin(300));
      out.U64(2);
      out.U64(1);
      out.I64(StakeLeast);
      out.I64(301);
    }
    out.U64(PoolLists);
    out.Fixed(Digest{9});
    out.Bytes("1:1,2:9");
    out.U64(6);  // first record
    out.U64(Prizes);
    for (std::int64_t id = 1; id <= 2; ++id) {
      out.I64(id);
      out.Bytes("Item");
      out.I64(1);
      out.I64(id == 1 ? 1 : 9);
    }
    out.U64(10);  // pool size
    out.U64(2);   // top entries
    out.Bool(true);
    out.Bool(false);
    out.F64(0.1);
    out.U64(1);  // top slots
    out.U64(1);  // claims of each prize
    out.U64(2);
    out.U64(1);  // issues
    out.I64(300);
    out.U64(IssuePool);
    out.U64(3);  // claims
    out.U64(1);  // tops
    out.Bool(false);
    for (std::size_t b = 0; b < kPositionBins; ++b) out.U64(0);
    out.U64(2);  // players' entries
    out.I64(11);
    out.U64(WeightPlayerList);
    out.Bool(true);
    out.U64(5);
    out.U64(WeightPlayerDraws);
    out.U64(1);
    out.U64(2);  // lead
    out.U64(1);  // tail
    out.I64(12);
    out.U64(std::uint64_t{1} << 31);
    out.Bool(false);
    out.U64(6);
    out.U64(3);
    out.U64(1);
    out.U64(PoolPlayerLead);
    out.U64(packRun(0, 1));
    out.U64(1);  // runs of claims
    out.I64(12);
    out.U64(RunList);
    out.U64(2);
    return bytes;
  }
};

// A book whose one field is bad is refused naming that field, by Decode
// and by MergeEncoded alike; the hand-written book itself decodes and
// encodes again to the same bytes.
TEST(ScreenCounts, DecodersNameTheBadField) {
  ASSERT_LT(driftCellsOf(2), kDriftCells);
  const std::string good = HandBook().Bytes();
  {
    ScreenCounts book;
    ByteReader in(good);
    const Status decoded = book.Decode(in);
    ASSERT_TRUE(decoded) << decoded.error().Message;
    EXPECT_TRUE(in.AtEnd());
    std::string again;
    ByteWriter out(&again);
    book.Encode(out);
    EXPECT_EQ(again, good);
  }
  struct Case {
    std::string want;
    std::function<void(HandBook&)> bad;
  };
  const std::uint64_t huge = std::uint64_t{1} << 60;
  const Case cases[] = {
      {"bad window seconds", [](HandBook& b) { b.Seconds = 0; }},
      {"bad window lines", [](HandBook& b) { b.Lines = 0; }},
      {"bad weight list count", [&](HandBook& b) { b.WeightLists = huge; }},
      {"bad weight list text", [&](HandBook& b) { b.TextLength = huge; }},
      {"bad top entry count", [](HandBook& b) { b.TopEntries = 3; }},
      {"bad top entry count", [](HandBook& b) { b.Entries = 3; }},
      {"bad window cell", [](HandBook& b) { b.PastCell = 1; }},
      {"bad line window count", [&](HandBook& b) { b.LineWindows = huge; }},
      {"bad line window ledger",
       [](HandBook& b) {
         b.LineWindows = 1;
         b.LineLedger = kMaxLedgers;
       }},
      {"bad gaps lengths", [&](HandBook& b) { b.GapLengths = huge; }},
      {"bad gaps length", [](HandBook& b) { b.GapSecondLength = 3; }},
      {"bad gaps runs", [](HandBook& b) { b.GapSecondRuns = 0; }},
      {"bad weight list fingerprint",
       [](HandBook& b) { b.SecondWeightList = true; }},
      {"bad absence runs", [](HandBook& b) { b.AbsenceTail = 3; }},
      {"bad absence runs", [](HandBook& b) { b.AbsenceTailFirst = 9; }},
      {"bad absence runs", [](HandBook& b) { b.AbsenceTailFirst = 0; }},
      {"bad pool list count", [&](HandBook& b) { b.PoolLists = huge; }},
      {"bad prize count", [&](HandBook& b) { b.Prizes = huge; }},
      {"bad top entry count", [](HandBook& b) { b.Prizes = 1; }},
      {"bad issue pool", [](HandBook& b) { b.IssuePool = 1; }},
      {"bad player list", [](HandBook& b) { b.WeightPlayerList = 1; }},
      {"bad player list",
       [](HandBook& b) { b.WeightPlayerList = std::uint64_t{1} << 32; }},
      {"bad player draws", [](HandBook& b) { b.WeightPlayerDraws = 0; }},
      {"bad player lead",
       [](HandBook& b) { b.PoolPlayerLead = packRun(1, 2); }},
      {"bad claim run list", [](HandBook& b) { b.RunList = 0; }},
      {"bad stake bin least", [](HandBook& b) { b.StakeLeast = 299; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    HandBook hand;
    c.bad(hand);
    const std::string bytes = hand.Bytes();
    ScreenCounts decoded;
    ByteReader in(bytes);
    const Status status = decoded.Decode(in);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Message, c.want);
    ScreenCounts merged(WindowRule{3600, 100});
    ByteReader mergeIn(bytes);
    const Status mergedStatus = merged.MergeEncoded(mergeIn);
    ASSERT_FALSE(mergedStatus);
    EXPECT_EQ(mergedStatus.error().Message, c.want);
  }
}

// A player's draws from weight lists and claims from pool lists are
// counted in records of their own kind: every draw of a weight list is in
// one of its players' WeightPlayer entries, whose lead and tail fit in
// their draws; every claim that names a player is in a PoolPlayer entry,
// whose first and last runs fit in their claims and name issues of its
// pool.
TEST(ScreenCounts, EachKindOfListHasPlayerRecordsOfItsOwn) {
  ComparedLedger compared;
  const std::vector<CheckedLine>& lines = compared.Lines;
  ScreenCounts screens;
  std::uint64_t namedClaims = 0;
  for (const CheckedLine& line : lines) {
    screens.Add(0, line);
    namedClaims += !line.Invalid && line.Mode == DrawMode::kIchiban &&
                   !line.DuplicateOf && !line.ConflictsWith && line.UserID != 0;
  }
  std::vector<std::uint64_t> draws(screens.WeightLists().size());
  screens.WeightPlayers().ForEach([&](const WeightPlayer& player) {
    ASSERT_LT(player.ListIndex, draws.size());
    draws[player.ListIndex] += player.Draws;
    EXPECT_LE(player.Tops, player.Draws);
    EXPECT_LE(player.Lead + player.Tail, player.Draws);
    if (!player.Topped) EXPECT_EQ(player.Lead, player.Draws);
  });
  for (std::size_t k = 0; k < draws.size(); ++k) {
    EXPECT_EQ(draws[k], screens.WeightLists()[k].Draws);
  }
  std::uint64_t claims = 0;
  screens.PoolPlayers().ForEach([&](const PoolPlayer& player) {
    ASSERT_LT(player.ListIndex, screens.Pools().size());
    claims += player.Draws;
    for (std::uint64_t run : {player.FirstRun, player.LastRun}) {
      ASSERT_LT(runIssue(run), screens.Issues().size());
      EXPECT_EQ(screens.Issues()[runIssue(run)].Pool, player.ListIndex);
      EXPECT_GE(runLength(run), 1u);
    }
    EXPECT_LE(runLength(player.FirstRun), player.Draws);
    if (player.OneRun) EXPECT_EQ(player.FirstRun, player.LastRun);
  });
  EXPECT_GT(namedClaims, 0u);
  EXPECT_EQ(claims, namedClaims);
  EXPECT_EQ(screens.PlayerEntries(),
            screens.WeightPlayers().Size() + screens.PoolPlayers().Size());
}

}  // namespace
}  // namespace lottery_verifier

// What a statistical screen is: a row of the screens table (screen_table.h)
// with its name, its kind of finding, what it needs the screens' book to
// count, how it makes its tests and how its finding is written. Each screen
// lives in a file of its own beside this one; the family of all their tests
// (runScreens, screen_tests.h) adjusts them together.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/audit/findings/json_writer.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"

namespace lottery_verifier {

// One test and what its finding writes.
struct ScreenTest {
  FindingKind Kind = FindingKind::kOddsDeviation;
  // Where its finding sorts: the list's first record (packPlace), or the
  // player's; and where it points, when that differs (odds-drift).
  std::uint64_t Order = 0;
  std::uint64_t Place = 0;
  const std::string* Weights = nullptr;  // the list's text; null for a player
  std::int64_t UserID = 0;
  std::uint64_t Count = 0;  // draws, issues, windows or gaps
  // pity-pattern's guarantee test: the distance whose draws at risk and
  // top outcomes Count and Top are.
  std::uint64_t Distance = 0;
  std::uint64_t Top = 0;
  double Expected = 0;
  std::optional<ChiSquareTest> Chi;  // chi2, df and p when a chi-square test
  double P = 1;
  // The least p-value the test can give (a count at its most extreme
  // value); 0 for a test of a continuous law (chi-square).
  double MinP = 0;
  double Adjusted = 1;  // over the whole family (see taroneHolmAdjust)
  std::optional<std::int64_t> Time;  // odds-drift: the window's first record
  // top-absence: the run's length and its last record (packPlace, 0 for
  // none), whose ledger's name the findings' writer sets in LastFile.
  std::uint64_t Run = 0;
  std::uint64_t Last = 0;
  std::string_view LastFile;
  // stake-dependence: the stake tiers and the trend's statistic.
  std::uint64_t Tiers = 0;
  double Statistic = 0;
};

// The fairness test of one list (weight or pool list) as the odds report
// made it, by the list's first record (packPlace) and text, and the exact
// test of its entries too rare for a cell of it.
struct ListGoodnessOfFit {
  std::uint64_t Order = 0;
  const std::string* Weights = nullptr;
  std::uint64_t Draws = 0;
  std::optional<ChiSquareTest> Test;
  std::optional<RareTest> Rare;
};

// The lists that the fairness tests given to runScreens leave out: those
// with neither a chi-square test nor an exact test of rare entries that can
// reach the level (a list of few draws), `Unreachable` of them with such an
// exact test, counted as tests of the family that cannot reach the level.
struct GoodnessOfFitLeftOut {
  std::size_t Lists = 0;
  std::size_t Unreachable = 0;
};

// What every screen reads: the book, the lists' fairness tests (read by
// odds-deviation alone), and the family's level.
struct ScreenInput {
  const ScreenCounts& Sums;
  const std::vector<ListGoodnessOfFit>& GoodnessOfFit;
  const GoodnessOfFitLeftOut& LeftOut;
  double Alpha = 0;
};

// The tests the screens give the family, in the order made. Owned by one
// runScreens call, on its thread; each screen appends to it in turn.
struct ScreenFamily {
  std::vector<ScreenTest> Tests;
  // The players who never had a top outcome: P(X >= 0) = 1, tests of the
  // family that can give no finding, counted rather than kept; the least
  // p-values of those that could reach the level are in CertainMinP.
  std::size_t Certain = 0;
  std::vector<double> CertainMinP;
  // The other tests whose least p-value is not below the level: every step
  // leaves them out, so they are counted rather than kept.
  std::size_t Unreachable = 0;

  // The tests made so far, those counted but not kept included.
  std::size_t Made() const { return Tests.size() + Unreachable; }

  // Keeps `test` when its least p-value is below `alpha`, and otherwise
  // counts it in Unreachable: for every k >= 1, k times that least p-value
  // is not below alpha either, so Tarone's steps never count it.
  void Keep(const ScreenTest& test, double alpha);
};

// Why a screen ran no test, or nothing when it made some (or counted some
// in the family).
using SkipReason = std::optional<std::string_view>;

// Where a screen writes its part of the charts file. The charts file
// (audit/report/chart_lines.h) keeps the file, the order of the lines and
// their heads: a list's line begins with its text ("weights" or "rewards")
// and the place of its first record, a player's with "user_id" and the place
// of the player's first record. Used by one thread, that of the charts.
class ChartLines {
 public:
  virtual ~ChartLines() = default;
  // Writes `key` with the name of the ledger of the record at `packed`
  // (packPlace), then "first_line" with its line.
  virtual void Place(std::string_view key, std::uint64_t packed,
                     JsonWriter& json) = 0;
  // Ends the player's line begun last, if any, then begins the line of
  // player `userID`, whose first record is at `firstRecord`, with its head,
  // and returns the writer of the members that follow it (valid until the
  // next call).
  virtual JsonWriter& Player(std::int64_t userID,
                             std::uint64_t firstRecord) = 0;
};

// A statistical screen: a row of kScreenTable.
struct ScreenDef {
  // Its name for --screens, the summary and the page.
  std::string_view Name;
  // The kind of finding its tests give.
  FindingKind Kind;
  // What the book must count for it (ScreenCounts's own implications aside).
  ScreenNeeds Needs;
  // Appends the screen's tests of `input` to `family`, and says why it made
  // none when it made none for a reason the summary tells.
  SkipReason (*Run)(const ScreenInput& input, ScreenFamily& family);
  // Writes what follows the finding's "weights" (or "user_id") member: the
  // members of its kind's row in kFindingKindTable, in order.
  void (*Write)(const ScreenTest& test, FindingWriter& finding);
  // Writes the members that follow the head of the charts line of `list`
  // (of either kind; nothing for a kind it does not chart), or null when it
  // charts no list. Each list's line holds the members of every row that
  // charts it, in the table's order.
  void (*ChartList)(const ScreenCounts& sums, ListRef list, ChartLines& lines,
                    JsonWriter& json) = nullptr;
  // Writes its lines of players (after every list's line), each begun with
  // lines.Player, or null when it charts no player.
  void (*ChartPlayers)(const ScreenCounts& sums, ChartLines& lines) = nullptr;
};

// A ScreenNeeds with nothing asked.
inline constexpr ScreenNeeds kNeedsNothing{.Issues = false,
                                           .Lists = false,
                                           .Users = false,
                                           .Windows = false,
                                           .Gaps = false,
                                           .Stakes = false};

// A ScreenNeeds that asks for `part` alone (&ScreenNeeds::Lists, ...): what
// a screen's row names.
constexpr ScreenNeeds needsOnly(bool ScreenNeeds::*part) {
  ScreenNeeds needs = kNeedsNothing;
  needs.*part = true;
  return needs;
}

// A chi-square test of a list: kind, first record, text, count and test.
ScreenTest chiSquareScreenTest(FindingKind kind, std::uint64_t order,
                               const std::string* weights, std::uint64_t count,
                               const ChiSquareTest& test);

// The members a chi-square finding writes after "weights": `countKey`
// ("draws", "issues", ...) with test.Count, then chi2, df, p and
// p_adjusted.
void writeChiSquareMembers(const ScreenTest& test, std::string_view countKey,
                           FindingWriter& finding);

// The members a count of top outcomes writes: draws, `topKey` ("top",
// "rare"), expected, p and p_adjusted.
void writeTopMembers(const ScreenTest& test, std::string_view topKey,
                     FindingWriter& finding);

// p and p_adjusted, the last members of every statistical finding but
// odds-drift's.
void writePValues(const ScreenTest& test, FindingWriter& finding);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_H_

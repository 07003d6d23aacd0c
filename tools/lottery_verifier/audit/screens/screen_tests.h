// The statistical tests of an audit, from the screens' sums and the lists'
// fairness tests: one family of p-values, adjusted together by Holm's
// method with Tarone's refinement for discrete tests.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_TESTS_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_TESTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/audit/screens/screen_book.h"
#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"

namespace lottery_verifier {

// The screens an audit may run, in the order --screens names them.
enum class Screen {
  kOddsDeviation,
  kLuckyUser,
  kWithheldTop,
  kSlotPosition,
  kOddsDrift,
  kPityPattern,
};
inline constexpr std::size_t kScreens = 6;
inline constexpr std::array<std::string_view, kScreens> kScreenNames{
    "odds-deviation", "lucky-user", "withheld-top",
    "slot-position",  "odds-drift", "pity-pattern"};

// Which screens run: all by default.
using ScreenSet = std::array<bool, kScreens>;
inline constexpr ScreenSet kAllScreens{true, true, true, true, true, true};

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
  std::uint64_t Top = 0;
  double Expected = 0;
  std::optional<ChiSquareTest> Chi;  // chi2, df and p when a chi-square test
  double P = 1;
  // The least p-value the test can give (a count at its most extreme
  // value); 0 for a test of a continuous law (chi-square).
  double MinP = 0;
  double Adjusted = 1;  // over the whole family (see taroneHolmAdjust)
  std::optional<std::int64_t> Time;  // odds-drift: the window's first record
};

// Why a screen ran no test, or nothing when it ran some.
using SkipReasons = std::array<std::optional<std::string_view>, kScreens>;

// What the summary tells of the tests.
struct ScreenSummary {
  std::size_t Tests = 0;    // the family's tests, those left out included
  std::size_t LeftOut = 0;  // unable to reach the level (taroneHolmAdjust)
  double Alpha = 0;
  SkipReasons Skipped;
};

// What the tests came to.
struct ScreenOutcome {
  std::vector<ScreenTest> Tests;  // in the order their findings are written
  // The players who never had a top outcome: P(X >= 0) = 1, tests of the
  // family that can give no finding, counted rather than kept.
  std::size_t Certain = 0;
  // The other tests of the family whose least p-value is not below the
  // level: every step leaves them out, so they can give no finding and
  // change none, and are counted rather than kept (a list of few draws).
  std::size_t Unreachable = 0;
  // The tests of the family (Tests, Certain and Unreachable) left out as
  // unable to reach the level.
  std::size_t LeftOut = 0;
  SkipReasons Skipped;
};

// The fairness test of one list (weight or pool list) as the odds report
// made it, by the list's first record (packPlace) and text, and the exact
// test of its entries too rare for a cell of it.
struct ListFairness {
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
struct FairnessLeftOut {
  std::size_t Lists = 0;
  std::size_t Unreachable = 0;
};

// Runs the screens of `run` over `book`, with the lists' fairness tests
// `fairness` (the odds-deviation screen: a list's chi-square test, then the
// exact test of its rare entries), and adjusts every p-value by Holm's
// method with Tarone's refinement at level `alpha` (see taroneHolmAdjust):
// a test that cannot reach its level, such as a player of few draws, is
// left out and changes no finding. Tests come sorted by Order, then by
// kind, then, for players, by first record. `leftOut` counts the lists
// that `fairness` leaves out.
// Requires: 0 <= alpha <= 1.
ScreenOutcome runScreens(const ScreenBook& book,
                         const std::vector<ListFairness>& fairness,
                         const ScreenSet& run, double alpha,
                         const FairnessLeftOut& leftOut = {});

// A player's top outcomes against the expected number under the exact odds
// of their draws (the lucky-user screen's law).
struct PlayerLuck {
  std::int64_t UserID = 0;
  std::uint64_t First = 0;  // the player's first record, packPlace
  std::uint64_t Draws = 0;
  std::uint64_t Top = 0;
  double Expected = 0;
};

// Returns every player of `book`, in the order of their first records.
std::vector<PlayerLuck> playersLuck(const ScreenBook& book);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_TESTS_H_

// The statistical tests of an audit, from the screens' sums and the lists'
// fairness tests: one family of p-values, adjusted together by Holm's
// method with Tarone's refinement for discrete tests. Each screen of
// kScreenTable that runs adds its tests to the family.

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
#include "tools/lottery_verifier/audit/screens/lucky_user.h"
#include "tools/lottery_verifier/audit/screens/screen.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {

// Why each screen, by row of kScreenTable, ran no test, or nothing when it
// ran some (or did not run).
using SkipReasons = std::array<SkipReason, kScreens>;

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

// Runs the screens of `run` (rows of kScreenTable, in order) over `book`,
// with the lists' fairness tests `goodnessOfFit` (the odds-deviation screen: a
// list's chi-square test, then the exact test of its rare entries), and
// adjusts every p-value, whichever screen made it, by Holm's method with
// Tarone's refinement at level `alpha` (see taroneHolmAdjust):
// a test that cannot reach its level, such as a player of few draws, is
// left out and changes no finding. Tests come sorted by Order, then by
// kind, then, for players, by first record. `leftOut` counts the lists
// that `goodnessOfFit` leaves out.
// Requires: 0 <= alpha <= 1.
ScreenOutcome runScreens(const ScreenCounts& screenCounts,
                         const std::vector<ListGoodnessOfFit>& goodnessOfFit,
                         const ScreenSet& run, double alpha,
                         const GoodnessOfFitLeftOut& leftOut = {});

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_TESTS_H_

// What the audit tells once every ledger is read: the odds file, the
// statistical findings of the lists and players (one family of tests,
// adjusted together), and the findings of the disclosed rates and tables.

#ifndef LOTTERY_VERIFIER_AUDIT_REPORT_LIST_FINDINGS_H_
#define LOTTERY_VERIFIER_AUDIT_REPORT_LIST_FINDINGS_H_

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/input/disclosure.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/output_file.h"

namespace lottery_verifier {

// A list of either kind, where its findings, odds and chart lines go.
struct OrderedList {
  std::uint64_t Order = 0;                // its first record, packPlace
  const UnlimitedTally* Tally = nullptr;  // a weight list
  const PoolScreens* Pool = nullptr;      // or a pool list
};

// The weight lists of `tallies` and the pool lists of `screens` in the
// order of their first records.
std::vector<OrderedList> listsInOrder(std::span<const UnlimitedTally> tallies,
                                      const ScreenCounts& screens);

// What the list findings are made with.
struct ListCheck {
  double Alpha = 0;          // of the family of tests
  double RateTolerance = 0;  // of the disclosed rates, beyond their digits
  const std::vector<DisclosedList>* Disclosed = nullptr;
  ScreenSet Screens = kAllScreens;
};

// What the list findings came to.
struct ListOutcome {
  // The positions in ListCheck::Disclosed of the lists no ledger has.
  std::vector<std::size_t> Unmatched;
  // The positions of the lists with a time that a ledger has but no draw
  // with a time in their periods.
  std::vector<std::size_t> Idle;
  // With a disclosure that has times: the draws of the weight lists that
  // have no time, so that no period could check them (repeats left out).
  std::uint64_t Untimed = 0;
  ScreenSummary Screens;
};

// Writes the odds line of each list (the weight lists of `tallies` and the
// pool lists of `screens`, in the order of their first records) to `odds`
// unless it is null; then, list by list in that order, the statistical findings
// whose adjusted p is below check.Alpha, the disclosure-mismatch findings and,
// when the disclosure has times, the undisclosed-table findings; then the
// players'. Fails with the first failed write to `odds` (after which
// the findings are still all written).
Result<ListOutcome> writeListFindings(std::span<const UnlimitedTally> tallies,
                                      const ScreenCounts& screens,
                                      const ListCheck& check,
                                      AuditReport* report,
                                      ReplacementFile* odds);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_REPORT_LIST_FINDINGS_H_

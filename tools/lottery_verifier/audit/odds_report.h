// The odds report of one distinct weight list of a ledger: exact odds of
// each entry beside the draws observed, the bias of the modulo and the
// fairness test. Exact numbers are written with appendDecimal (counts),
// appendProbability and appendNominal, straight into the output.

#ifndef LOTTERY_VERIFIER_AUDIT_ODDS_REPORT_H_
#define LOTTERY_VERIFIER_AUDIT_ODDS_REPORT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/fairness.h"
#include "tools/lottery_verifier/verify/odds.h"
#include "tools/lottery_verifier/verify/result.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {

// One entry of the list, in list order.
struct EntryReport {
  std::int64_t ID = 0;
  std::int64_t Weight = 0;  // a nominal share (appendNominal) when >= 1
  Uint128 Count = 0;        // draw values out of 2^64 that pick it
  std::uint64_t Observed = 0;
  double Expected = 0;  // Draws * Count / 2^64
};

struct OddsReport {
  UnlimitedOdds Odds;  // the exact counts, for the disclosure check
  std::vector<EntryReport> Entries;
  std::optional<double> Bias;  // see oddsBias; none without positive weights
  std::uint64_t Draws = 0;     // sum of the observed counts
  std::optional<ChiSquareTest> Fairness;  // none with fewer than two cells
};

// Builds the report of a list whose draws recomputed to entry i observed[i]
// times. Fails as the draw does when the total weight is not positive.
// Requires: observed.size() == rewards.size().
Result<OddsReport> buildOddsReport(const std::vector<RewardItem>& rewards,
                                   std::span<const std::uint64_t> observed);

// Returns `value` as a JSON number: the shortest text that reads back as the
// same double; "null" for infinities and NaN, which JSON cannot hold.
std::string formatJsonDouble(double value);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_ODDS_REPORT_H_

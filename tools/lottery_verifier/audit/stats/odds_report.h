// The odds report of one distinct weight list of a ledger: exact odds of
// each entry beside the draws observed, the bias of the modulo and the
// fairness test. Exact numbers are written with appendDecimal (counts),
// appendProbability and appendNominal, straight into the output. The
// report is made entry by entry from the list, of either form (parsed, or
// its text read in place), so that a long list is never held whole.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_ODDS_REPORT_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_ODDS_REPORT_H_

#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/findings/json_writer.h"  // formatJsonDouble
#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/odds.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

// One entry of the list, in list order.
struct EntryReport {
  std::int64_t ID = 0;
  std::int64_t Weight = 0;  // a nominal share (appendNominal) when >= 1
  Uint128 Count = 0;        // draw values out of 2^64 that pick it
  std::uint64_t Observed = 0;
  double Expected = 0;  // Draws * Count / 2^64
};

// What a list's report comes to as a whole.
struct OddsSummary {
  std::int64_t TotalWeight = 0;  // > 0, wrapping as the draw computes it
  std::uint64_t Draws = 0;       // sum of the observed counts
  std::optional<double> Bias;    // see oddsBias; none without positive weights
  std::optional<ChiSquareTest> GoodnessOfFit;  // none with fewer than two cells
  // The entries too rare for a cell of the fairness test, if any.
  std::optional<RareCells> Rare;
};

// Calls visit(const EntryReport&) for each entry of `rewards` in list
// order, its odds out of 2^64 and observed[i] draws of entry i.
// Requires: `summary` is summarizeOdds of the same list and counts;
// observed.size() is the number of entries.
template <typename Entries, typename Visit>
void walkEntryReports(const Entries& rewards,
                      std::span<const std::uint64_t> observed,
                      const OddsSummary& summary, Visit visit) {
  const auto draws = static_cast<double>(summary.Draws);
  walkUnlimitedOdds(
      rewards, summary.TotalWeight, kDrawValueBits,
      [&](std::size_t i, const auto& entry, const EntryOdds& odds) {
        assert(i < observed.size());
        visit(EntryReport{
            entry.ID, unlimitedWeight(entry), odds.Count, observed[i],
            draws * probabilityValue(odds.Count, kDrawValueBits)});
      });
}

// Returns the summary of the report of a list whose draws recomputed to
// entry i observed[i] times. Fails as the draw does when the total weight
// is not positive. Requires: observed.size() is the number of entries.
template <typename Entries>
Result<OddsSummary> summarizeOdds(const Entries& rewards,
                                  std::span<const std::uint64_t> observed) {
  Result<std::int64_t> total = unlimitedTotalWeight(rewards);
  if (!total) return total.error();
  OddsSummary summary{total.value(), 0, std::nullopt, std::nullopt,
                      std::nullopt};
  for (std::uint64_t count : observed) summary.Draws += count;
  ChiSquareAccumulator test;
  walkEntryReports(rewards, observed, summary, [&](const EntryReport& entry) {
    const std::optional<double> bias = entryBias(
        entry.Weight, entry.Count, summary.TotalWeight, kDrawValueBits);
    if (bias && (!summary.Bias || *bias > *summary.Bias)) summary.Bias = bias;
    test.Add(entry.Observed, entry.Expected);
  });
  summary.GoodnessOfFit = test.Finish();
  summary.Rare = test.Rare();
  return summary;
}

// A whole report of a parsed list.
struct OddsReport {
  UnlimitedOdds Odds;  // the exact counts, for the disclosure check
  std::vector<EntryReport> Entries;
  std::optional<double> Bias;  // see oddsBias; none without positive weights
  std::uint64_t Draws = 0;     // sum of the observed counts
  std::optional<ChiSquareTest> GoodnessOfFit;  // none with fewer than two cells
};

// Builds the report of a list whose draws recomputed to entry i observed[i]
// times, as summarizeOdds and walkEntryReports make it. Fails as the draw
// does when the total weight is not positive.
// Requires: observed.size() == rewards.size().
Result<OddsReport> buildOddsReport(const std::vector<RewardItem>& rewards,
                                   std::span<const std::uint64_t> observed);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_ODDS_REPORT_H_

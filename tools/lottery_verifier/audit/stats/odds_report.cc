/*
 * Builds the whole report of a parsed list in two walks over it: the first yields the total
 * weight, bias and fairness test, the second turns that summary into entries.
 */
#include "tools/lottery_verifier/audit/stats/odds_report.h"

#include <cassert>

namespace lottery_verifier {

Result<OddsReport> buildOddsReport(const std::vector<RewardItem>& rewards,
                                   std::span<const std::uint64_t> observed) {
  assert(observed.size() == rewards.size());
  Result<OddsSummary> summary = summarizeOdds(rewards, observed);
  if (!summary) return summary.error();
  Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(rewards);
  assert(odds.has_value());  // the total is positive
  OddsReport report{std::move(odds).value(),
                    {},
                    summary.value().Bias,
                    summary.value().Draws,
                    summary.value().GoodnessOfFit};
  report.Entries.reserve(rewards.size());
  // Each expected count is all draws times the entry's probability, so the summary must be
  // complete before this walk.
  walkEntryReports(
      rewards, observed, summary.value(),
      [&](const EntryReport& entry) { report.Entries.push_back(entry); });
  return report;
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/audit/stats/odds_report.h"

#include <cassert>
#include <charconv>
#include <cmath>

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
                    summary.value().Fairness};
  report.Entries.reserve(rewards.size());
  walkEntryReports(
      rewards, observed, summary.value(),
      [&](const EntryReport& entry) { report.Entries.push_back(entry); });
  return report;
}

std::string formatJsonDouble(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

}  // namespace lottery_verifier

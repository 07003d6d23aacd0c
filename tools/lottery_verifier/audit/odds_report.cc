/*
 * Computes the exact odds of a weight list, sets them beside the observed draws and derives the
 * bias and the fairness test from both; also formats doubles for JSON.
 */
#include "tools/lottery_verifier/audit/odds_report.h"

#include <cassert>
#include <charconv>
#include <cmath>

namespace lottery_verifier {

Result<OddsReport> buildOddsReport(const std::vector<RewardItem>& rewards,
                                   std::span<const std::uint64_t> observed) {
  assert(observed.size() == rewards.size());
  Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(rewards);
  if (!odds) return odds.error();
  OddsReport report{std::move(odds).value(), {}, std::nullopt, 0, std::nullopt};
  for (std::uint64_t count : observed) report.Draws += count;
  report.Entries.reserve(rewards.size());
  std::vector<double> expected;
  expected.reserve(rewards.size());
  const auto draws = static_cast<double>(report.Draws);
  for (std::size_t i = 0; i < rewards.size(); ++i) {
    // For 1000 draws and an entry of probability 0.25 this is 250. The same value goes to the
    // report and to the fairness test, so the two cannot differ.
    const double want = draws * probabilityValue(report.Odds, i);
    report.Entries.push_back({rewards[i].ID, rewards[i].Weight,
                              report.Odds.Entries[i].Count, observed[i], want});
    expected.push_back(want);
  }
  report.Bias = oddsBias(rewards, report.Odds);
  report.Fairness = chiSquareGoodnessOfFit(observed, expected);
  return report;
}

std::string formatJsonDouble(double value) {
  // to_chars would write inf or nan, which would break the JSON line.
  if (!std::isfinite(value)) return "null";
  // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
  // this always fits.
  char buffer[32];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

}  // namespace lottery_verifier

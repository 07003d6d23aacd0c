// Step 3 of an audit in parts (part_audit.h): the report of every part,
// ended as every audit is (audit/run/audit_ending.h).

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/parts/part_audit.h"
#include "tools/lottery_verifier/audit/parts/part_format.h"

namespace lottery_verifier {

// Turns the output of an audit's parts into one report. After Start, Write takes the findings and
// sums of the parts piece by piece, printing and counting as it goes, so its calls must come in
// ledger order. Finish or Fail then ends the audit and gives its exit status. Finish reads
// tallies, screens and positions from the sums it is given, but not their counts, which Write has
// already added.
PartedReport::PartedReport(const AuditOptions& options, AuditEnding ending,
                           Output& out, Output& err)
    : out_(out),
      err_(err),
      ending_(std::move(ending)),
      report_(options.Ledgers, options.All, &out) {}

PartedReport::~PartedReport() = default;

Result<std::unique_ptr<PartedReport>> PartedReport::Start(
    const AuditOptions& options, Output& out, Output& err) {
  Result<AuditEnding> started = AuditEnding::Start(options, true);
  if (!started) return started.error();
  return std::unique_ptr<PartedReport>(
      new PartedReport(options, std::move(started).value(), out, err));
}

Status PartedReport::Write(std::string_view findings, std::string_view sums) {
  // Decoded before anything is printed, so sums that are refused leave the report and its output
  // as they were.
  Result<PartSums> counts = decodePartSumsCounts(sums);
  if (!counts) return counts.error();
  report_.AddCounts(counts.value().Counts);
  unlimitedDraws_ += counts.value().UnlimitedDraws;
  report_.Write(findings);
  // The report's Write returns nothing, so a failed output shows only here.
  if (const int error = out_.WriteError(); error != 0) {
    return standardOutputError(error);
  }
  return Status();
}

// Ends the audit with no lists or coverage, but with the draws counted so far, and does not go on
// to Commit.
int PartedReport::Fail(const Error& error) {
  return ending_
      .Finish(error, AuditLists{}, ComparerSummary{0, unlimitedDraws_, {}},
              report_, out_, err_, AuditEnding::Steps{})
      .Status;
}

int PartedReport::Finish(std::string_view bytes,
                         std::span<const std::string_view> coverage,
                         const std::function<bool()>& mayCommit) {
  Result<PartSums> decoded = decodePartSums(bytes);
  if (!decoded) return Fail(decoded.error());
  PartSums sums = std::move(decoded).value();
  // Every part counted its draws in the periods of this audit's disclosure.
  const std::size_t periods = Periods().size() + 1;
  for (const UnlimitedTally& tally : sums.Tallies) {
    // Periods ascend, as merging sums relies on, so the last one bounds the rest: with 3 periods,
    // 0 to 3 pass and 4 is refused.
    if (!tally.Periods.empty() && tally.Periods.back().Period >= periods) {
      return Fail(
          WrapError(kPartsDamaged, Error{"part sums: bad tally period"}));
    }
  }
  CoverageList issues;
  for (std::string_view bucket : coverage) {
    Result<CoverageList> covered = decodeCoverage(bucket);
    if (!covered) return Fail(covered.error());
    issues.insert(issues.end(), covered.value().begin(), covered.value().end());
  }
  // Buckets are joined one after another, so the issues are put back in the order of their first
  // records.
  std::sort(issues.begin(), issues.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  ComparerSummary summary{0, unlimitedDraws_, {}};
  for (const auto& [first, issue] : issues) summary.Coverage.push_back(issue);
  summary.IchibanIssues = summary.Coverage.size();
  // The lists point into `sums`, which must outlive this call.
  AuditOutcome finished = ending_.Finish(
      Status(),
      AuditLists{&sums.Tallies, &sums.Screens, std::move(sums.Positions)},
      summary, report_, out_, err_, AuditEnding::Steps{});
  return ending_.Commit(std::move(finished), mayCommit, false, err_).Status;
}

}  // namespace lottery_verifier

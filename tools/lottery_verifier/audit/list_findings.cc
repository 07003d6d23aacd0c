#include "tools/lottery_verifier/audit/list_findings.h"

#include <cassert>
#include <optional>
#include <string>

#include "tools/lottery_verifier/audit/fairness.h"
#include "tools/lottery_verifier/audit/odds_lines.h"
#include "tools/lottery_verifier/audit/odds_report.h"

namespace lottery_verifier {
namespace {

// Appends the disclosure-mismatch finding of `mismatch` to `*text`: the
// disclosed rate as the file wrote it (a string stays one) and its
// half-width, both null for a reward left out.
void writeMismatch(const UnlimitedTally& tally, const RateMismatch& mismatch,
                   AuditReport* report, std::string* text) {
  FindingWriter finding =
      report->Start(text, tally.First, FindingKind::kDisclosureMismatch);
  finding.Text("weights", *tally.Text).Integer("id", mismatch.ID);
  const std::optional<DisclosedRate>& rate = mismatch.Disclosed;
  if (!rate) {
    finding.Raw("disclosed", "null");
  } else if (rate->Quoted) {
    finding.Text("disclosed", rate->Literal);
  } else {
    finding.Raw("disclosed", rate->Literal);
  }
  finding.Raw("exact", mismatch.Exact)
      .Raw("precision", rate ? formatJsonDouble(rate->HalfWidth) : "null")
      .Finish();
}

// Writes the findings of one list; marks in `*matched` the disclosed lists
// equal to it.
void writeFindingsOf(const UnlimitedTally& tally, const OddsSummary& odds,
                     const ListCheck& check, AuditReport* report,
                     std::vector<bool>* matched) {
  std::string text;
  const std::optional<ChiSquareTest>& test = odds.Fairness;
  if (test && test->P < check.Alpha) {
    report->Start(&text, tally.First, FindingKind::kOddsDeviation)
        .Text("weights", *tally.Text)
        .Unsigned("draws", odds.Draws)
        .Raw("chi2", formatJsonDouble(test->Chi2))
        .Integer("df", test->DegreesOfFreedom)
        .Raw("p", formatJsonDouble(test->P))
        .Finish();
  }
  const std::vector<DisclosedList>& disclosed = *check.Disclosed;
  for (std::size_t k = 0; k < disclosed.size(); ++k) {
    if (!sameRewards(disclosed[k].Rewards, *tally.Text)) continue;
    (*matched)[k] = true;
    // The disclosed list is the tally's, parsed: its odds are the list's.
    Result<UnlimitedOdds> exact = ComputeUnlimitedOdds(disclosed[k].Rewards);
    assert(exact.has_value());  // the list's total is positive
    for (const RateMismatch& mismatch : compareDisclosedRates(
             disclosed[k], exact.value(), check.RateTolerance)) {
      writeMismatch(tally, mismatch, report, &text);
    }
  }
  report->Write(text);
}

}  // namespace

Result<std::vector<std::size_t>> writeListFindings(const LedgerBook& book,
                                                   const ListCheck& check,
                                                   AuditReport* report,
                                                   ReplacementFile* odds) {
  std::vector<bool> matched(check.Disclosed->size());
  std::string text;
  Status written;
  auto spill = [&](std::string* pending) {
    if (written) written = odds->Write(*pending);
    pending->clear();
  };
  // Each list is read again from its text, one at a time.
  for (const UnlimitedTally& tally : book.UnlimitedLists()) {
    Result<OddsSummary> summary =
        summarizeOdds(RewardListText(*tally.Text), tally.Observed());
    if (!summary) continue;  // no valid record has such a list
    writeFindingsOf(tally, summary.value(), check, report, &matched);
    if (odds == nullptr || !written) continue;
    appendOddsLine(*tally.Text, report->LedgerName(tally.First.File),
                   tally.First.Line, tally.Observed(), summary.value(), &text,
                   spill);
  }
  if (odds != nullptr) spill(&text);
  if (!written) return written.error();
  std::vector<std::size_t> unmatched;
  for (std::size_t k = 0; k < matched.size(); ++k) {
    if (!matched[k]) unmatched.push_back(k);
  }
  return unmatched;
}

}  // namespace lottery_verifier

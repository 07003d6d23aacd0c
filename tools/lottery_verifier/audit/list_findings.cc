#include "tools/lottery_verifier/audit/list_findings.h"

#include <optional>
#include <string>

#include "tools/lottery_verifier/audit/fairness.h"
#include "tools/lottery_verifier/audit/odds_lines.h"
#include "tools/lottery_verifier/audit/odds_report.h"

namespace lottery_verifier {
namespace {

// Odds text is handed over in pieces of about this size.
constexpr std::size_t kOddsPieceBytes = 1 << 20;

// Writes the findings of one list; marks in `*matched` the disclosed lists
// equal to it.
void writeFindingsOf(const UnlimitedTally& tally, const OddsReport& odds,
                     const ListCheck& check, AuditReport* report,
                     std::vector<bool>* matched) {
  std::string text;
  const std::optional<ChiSquareTest>& test = odds.Fairness;
  if (test && test->P < check.Alpha) {
    report->Start(&text, tally.First, FindingKind::kOddsDeviation)
        .Text("weights", tally.List->Text)
        .Unsigned("draws", odds.Draws)
        .Raw("chi2", formatJsonDouble(test->Chi2))
        .Integer("df", test->DegreesOfFreedom)
        .Raw("p", formatJsonDouble(test->P))
        .Finish();
  }
  const std::vector<DisclosedList>& disclosed = *check.Disclosed;
  for (std::size_t k = 0; k < disclosed.size(); ++k) {
    if (disclosed[k].Rewards != tally.List->Items) continue;
    (*matched)[k] = true;
    for (const RateMismatch& mismatch : compareDisclosedRates(
             disclosed[k], odds.Odds, check.RateTolerance)) {
      report->Start(&text, tally.First, FindingKind::kDisclosureMismatch)
          .Text("weights", tally.List->Text)
          .Integer("id", mismatch.ID)
          .Raw("disclosed", mismatch.Disclosed ? *mismatch.Disclosed : "null")
          .Raw("exact", mismatch.Exact)
          .Finish();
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
  for (const UnlimitedTally& tally : book.UnlimitedLists()) {
    Result<OddsReport> built =
        buildOddsReport(tally.List->Items, tally.Observed);
    if (!built) continue;  // no valid record has such a list
    writeFindingsOf(tally, built.value(), check, report, &matched);
    if (odds == nullptr || !written) continue;
    appendOddsLine(tally.List->Text, report->LedgerName(tally.First.File),
                   tally.First.Line, built.value(), &text);
    if (text.size() >= kOddsPieceBytes) {
      written = odds->Write(text);
      text.clear();
    }
  }
  if (odds != nullptr && written) written = odds->Write(text);
  if (!written) return written.error();
  std::vector<std::size_t> unmatched;
  for (std::size_t k = 0; k < matched.size(); ++k) {
    if (!matched[k]) unmatched.push_back(k);
  }
  return unmatched;
}

}  // namespace lottery_verifier

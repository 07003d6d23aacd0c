// pity-pattern: the hazard of a top outcome by the draws since a player's
// last, against the constant hazard of independent draws.

#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/hazard.h"

namespace lottery_verifier {
namespace {

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  const ScreenBook& book = input.Book;
  if (book.WeightLists().empty()) return "no unlimited draws";
  const std::size_t before = family.Made();
  book.ForEachFinalGaps([&](std::size_t k, const GapBins& gaps) {
    const WeightScreens& list = book.WeightLists()[k];
    // Every draw of a list of one top outcome (or of ties only) is top:
    // its hazard is 1 at every distance, nothing to test.
    const double p = list.Top.Probability;
    if (!(p > 0 && p < 1)) return;
    const std::optional<ChiSquareTest> test = hazardTest(gaps, p);
    if (!test) return;
    family.Tests.push_back(chiSquareScreenTest(FindingKind::kPityPattern,
                                               list.First, list.Text.get(),
                                               gaps.Runs, *test));
  });
  if (family.Made() == before) {
    return "no list expects enough top outcomes for a test of the gaps";
  }
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  writeChiSquareMembers(test, "gaps", finding);
}

}  // namespace

constinit const ScreenDef kPityPatternScreen{
    "pity-pattern", FindingKind::kPityPattern, needsOnly(&ScreenNeeds::Gaps),
    run, write};

}  // namespace lottery_verifier

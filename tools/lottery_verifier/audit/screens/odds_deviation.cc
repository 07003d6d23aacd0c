// odds-deviation: each list's draws per entry against its exact odds (the
// odds report's chi-square test), and the exact test of its entries too
// rare for a cell of that test.

#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {
namespace {

// The exact test of a list's rare entries.
ScreenTest rareTest(const ListGoodnessOfFit& list) {
  ScreenTest made;
  made.Kind = FindingKind::kOddsDeviation;
  made.Order = made.Place = list.Order;
  made.Weights = list.Weights;
  made.Count = list.Draws;
  made.Top = list.Rare->Observed;
  made.Expected = list.Rare->Expected;
  made.P = list.Rare->P;
  made.MinP = list.Rare->MinP;
  return made;
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  if (input.GoodnessOfFit.empty() && input.LeftOut.Lists == 0)
    return "no draws";
  // The lists left out count as tests made.
  const std::size_t before = family.Made();
  family.Unreachable += input.LeftOut.Unreachable;
  for (const ListGoodnessOfFit& list : input.GoodnessOfFit) {
    if (list.Test) {
      family.Tests.push_back(chiSquareScreenTest(FindingKind::kOddsDeviation,
                                                 list.Order, list.Weights,
                                                 list.Draws, *list.Test));
    }
    if (list.Rare) family.Keep(rareTest(list), input.Alpha);
  }
  if (family.Made() == before) {
    return "no list has enough draws for a chi-square test";
  }
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  if (!test.Chi) {
    writeTopMembers(test, "rare", finding);  // the exact test of rare entries
  } else {
    writeChiSquareMembers(test, "draws", finding);
  }
}

}  // namespace

// The exact test of a pool's rare prizes takes a law per issue.
constinit const ScreenDef kOddsDeviationScreen{
    "odds-deviation", FindingKind::kOddsDeviation,
    needsOnly(&ScreenNeeds::Issues), run, write};

}  // namespace lottery_verifier

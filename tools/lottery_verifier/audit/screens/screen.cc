/*
 * Shared steps of the screens: a chi-square result is wrapped as a ScreenTest, an exact test is
 * kept or only counted, and a finding's members are written. Both member writers end in
 * writePValues, so Adjusted must be set before either runs; it is 1 until then.
 */
#include "tools/lottery_verifier/audit/screens/screen.h"

#include "tools/lottery_verifier/audit/stats/odds_report.h"

namespace lottery_verifier {

void ScreenFamily::Keep(const ScreenTest& test, double alpha) {
  // Strict: at alpha 0.01 a MinP of 0.01 is only counted.
  if (test.MinP < alpha) {
    Tests.push_back(test);
  } else {
    ++Unreachable;
  }
}

ScreenTest chiSquareScreenTest(FindingKind kind, std::uint64_t order,
                               const std::string* weights, std::uint64_t count,
                               const ChiSquareTest& test) {
  ScreenTest made;
  made.Kind = kind;
  made.Order = order;
  made.Place = order;
  made.Weights = weights;
  made.Count = count;
  made.Chi = test;
  made.P = test.P;
  return made;
}

void writeChiSquareMembers(const ScreenTest& test, std::string_view countKey,
                           FindingWriter& finding) {
  // test.Chi must be set, as chiSquareScreenTest does.
  finding.Unsigned(countKey, test.Count)
      .Raw("chi2", formatJsonDouble(test.Chi->Chi2))
      .Integer("df", test.Chi->DegreesOfFreedom);
  writePValues(test, finding);
}

void writeTopMembers(const ScreenTest& test, std::string_view topKey,
                     FindingWriter& finding) {
  finding.Unsigned("draws", test.Count)
      .Unsigned(topKey, test.Top)
      .Raw("expected", formatJsonDouble(test.Expected));
  writePValues(test, finding);
}

void writePValues(const ScreenTest& test, FindingWriter& finding) {
  finding.Raw("p", formatJsonDouble(test.P))
      .Raw("p_adjusted", formatJsonDouble(test.Adjusted));
}

}  // namespace lottery_verifier

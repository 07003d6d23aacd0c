#include "tools/lottery_verifier/audit/screens/screen_tests.h"

#include <algorithm>
#include <tuple>

#include "tools/lottery_verifier/audit/stats/holm.h"

namespace lottery_verifier {

ScreenOutcome runScreens(const ScreenCounts& screenCounts,
                         const std::vector<ListGoodnessOfFit>& goodnessOfFit,
                         const ScreenSet& run, double alpha,
                         const GoodnessOfFitLeftOut& leftOut) {
  ScreenOutcome outcome;
  ScreenFamily family;
  // Room for the fairness tests kept, each of a list that has a test able
  // to reach the level; a list of few draws has none, and no withheld-top
  // test either, so that the tests of a ledger of many such lists take no
  // room a list (in the page, room reserved is room taken).
  family.Tests.reserve(goodnessOfFit.size());
  const ScreenInput input{screenCounts, goodnessOfFit, leftOut, alpha};
  for (std::size_t k = 0; k < kScreens; ++k) {
    if (run[k]) outcome.Skipped[k] = kScreenTable[k]->Run(input, family);
  }
  outcome.Certain = family.Certain;
  outcome.Unreachable = family.Unreachable;
  std::vector<ScreenTest>& tests = outcome.Tests;
  tests = std::move(family.Tests);
  const std::vector<double>& certainMinP = family.CertainMinP;
  // The players without a top outcome join the family with p = 1; those
  // that cannot reach alpha at all (k minP >= alpha for every k) are left
  // out without being listed.
  std::vector<double> p, minP;
  p.reserve(tests.size());
  minP.reserve(tests.size());
  for (const ScreenTest& test : tests) {
    p.push_back(test.P);
    minP.push_back(test.MinP);
  }
  const TaroneHolm adjusted = taroneHolmAdjust(p, minP, certainMinP, alpha);
  for (std::size_t k = 0; k < tests.size(); ++k) {
    tests[k].Adjusted = adjusted.Adjusted[k];
  }
  outcome.LeftOut = adjusted.LeftOut + (outcome.Certain - certainMinP.size()) +
                    outcome.Unreachable;
  // Lists' findings by list, then the players' by first record, each in
  // the order made where those tie. The tests are many and large: their
  // order is found on their numbers, then each test is moved once, in
  // place.
  auto user = [](const ScreenTest& test) {
    return test.Kind == FindingKind::kLuckyUser;
  };
  std::vector<std::uint32_t> order(tests.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    order[k] = static_cast<std::uint32_t>(k);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const ScreenTest& x = tests[a];
    const ScreenTest& y = tests[b];
    const bool xUser = user(x), yUser = user(y);
    const FindingKind xKind = xUser ? FindingKind{} : x.Kind;
    const FindingKind yKind = yUser ? FindingKind{} : y.Kind;
    return std::tie(xUser, x.Order, xKind, a) <
           std::tie(yUser, y.Order, yKind, b);
  });
  // Place k takes the test made order[k]-th: one cycle of moves at a time,
  // each place marked done (order[k] = k) once filled.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    ScreenTest held = std::move(tests[start]);
    for (std::size_t at = start;;) {
      const std::size_t from = order[at];
      order[at] = static_cast<std::uint32_t>(at);
      if (from == start) {
        tests[at] = std::move(held);
        break;
      }
      tests[at] = std::move(tests[from]);
      at = from;
    }
  }
  return outcome;
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/audit/stats/longest_run.h"

#include <cassert>
#include <cmath>
#include <vector>

namespace lottery_verifier {

// With q = 1 - success, let b(k) be the chance that the first k trials hold
// a run of `run` failures, and a(k) = 1 - b(k). Such a run first completes
// at trial k either when k = run (all failures) or when trial k - run is a
// success after k - run - 1 trials without one, and the run trials after
// it fail:
//   b(k) = 0 for k < run,  b(run) = q^run,
//   b(k) = b(k-1) + success * q^run * a(k-run-1) for k > run.
// Every step adds a nonnegative term. a(k-run-1) is kept for the last
// run + 1 trials in a ring.
double longestRunAtLeast(std::uint64_t trials, std::uint64_t run,
                         double success) {
  assert(success >= 0 && success <= 1);
  if (run == 0) return 1;
  if (run > trials) return 0;
  const double failures = std::pow(1 - success, static_cast<double>(run));
  const double step = success * failures;
  // none[k % (run + 1)] = a(k) for the last run + 1 values of k.
  std::vector<double> none(run + 1, 1.0);
  double some = 0;  // b(k)
  for (std::uint64_t k = run; k <= trials; ++k) {
    if (k == run) {
      some = failures;
    } else {
      some += step * none[(k - run - 1) % (run + 1)];
    }
    if (some > 1) some = 1;
    none[k % (run + 1)] = 1 - some;
  }
  return some;
}

}  // namespace lottery_verifier

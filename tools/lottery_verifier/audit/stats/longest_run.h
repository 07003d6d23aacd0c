// The law of the longest run: in n independent trials that each succeed
// with the same probability, the longest run of consecutive failures (the
// longest stretch of draws without a top outcome). Exact, by a recursion
// over the trials whose terms are all nonnegative, so that small tails
// keep their relative precision.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_LONGEST_RUN_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_LONGEST_RUN_H_

#include <cstdint>

namespace lottery_verifier {

// Returns P(L >= run): the chance that `trials` independent trials, each a
// success with probability `success`, hold `run` failures in a row
// somewhere. 1 when run is 0; 0 when run exceeds trials. The recursion
// adds nonnegative terms only, so the result is within a few times
// `trials` units in the last place of the exact value, relatively, tails
// down to about 1e-300 included. Takes time in proportion to `trials` and
// memory to `run` (8 bytes a trial of the run).
// Requires: 0 <= success <= 1.
double longestRunAtLeast(std::uint64_t trials, std::uint64_t run,
                         double success);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_LONGEST_RUN_H_

// Progress reports from long computations.

#ifndef LOTTERY_VERIFIER_VERIFY_PROGRESS_H_
#define LOTTERY_VERIFIER_VERIFY_PROGRESS_H_

#include <cstdint>
#include <functional>

namespace lottery_verifier {

// Told how many of `total` units of work are done; called on the calling
// thread between batches of work, with `done` never decreasing. An empty
// function receives nothing.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_PROGRESS_H_

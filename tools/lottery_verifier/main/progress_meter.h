// A one-line progress indicator for long runs, shown on a terminal only.

#ifndef LOTTERY_VERIFIER_MAIN_PROGRESS_METER_H_
#define LOTTERY_VERIFIER_MAIN_PROGRESS_METER_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/lottery_verifier/main/output.h"
#include "tools/lottery_verifier/verify/progress.h"

namespace lottery_verifier {

// Shows "<label>: done/total slots, rate, time left" on one line of
// `terminal` once the work has taken more than a second, and erases it when
// destroyed. Writes nothing at all when `terminal` is null or not a
// terminal, so scripts see the same bytes either way.
class ProgressMeter {
 public:
  ProgressMeter(Output* terminal, std::string label);
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;
  ~ProgressMeter();

  // Records that `done` of `total` slots are done; redraws at most ten
  // times a second.
  void Update(std::uint64_t done, std::uint64_t total);

  // Returns a callback that calls Update, or an empty one when nothing will
  // be shown.
  ProgressFn Callback();

 private:
  using Clock = std::chrono::steady_clock;
  Output* terminal_;
  std::string label_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDraw_{};
  bool shown_ = false;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_MAIN_PROGRESS_METER_H_

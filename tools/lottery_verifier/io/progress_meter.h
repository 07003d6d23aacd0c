// One-line progress indicators for long runs, shown on a terminal only.

#ifndef LOTTERY_VERIFIER_IO_PROGRESS_METER_H_
#define LOTTERY_VERIFIER_IO_PROGRESS_METER_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/verify/progress.h"

namespace lottery_verifier {

// One line of `terminal` redrawn in place: shown once the work has taken
// `showAfter`, redrawn at most ten times a second, and erased by Clear() or
// when destroyed. Writes nothing at all when `terminal` is null or not a
// terminal, so scripts see the same bytes either way.
class TerminalLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TerminalLine(Output* terminal,
                        Clock::duration showAfter = std::chrono::seconds(1));
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;
  ~TerminalLine() { Clear(); }

  // True when the line can be shown at all.
  bool Active() const { return terminal_ != nullptr; }

  // Returns the seconds since the start when the line is due to be drawn,
  // nothing otherwise; a due line must be drawn.
  std::optional<double> Due();

  // Draws `text`, one line without a line break, over the line.
  void Draw(std::string_view text);

  // Erases the line if it is shown.
  void Clear();

 private:
  Output* terminal_;
  Clock::duration showAfter_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDraw_{};
  bool shown_ = false;
};

// Shows "<label>: done/total slots, rate, time left" on a TerminalLine.
class ProgressMeter {
 public:
  ProgressMeter(Output* terminal, std::string label);

  // Records that `done` of `total` slots are done.
  void Update(std::uint64_t done, std::uint64_t total);

  // Returns a callback that calls Update, or an empty one when nothing will
  // be shown.
  ProgressFn Callback();

 private:
  TerminalLine line_;
  std::string label_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_PROGRESS_METER_H_

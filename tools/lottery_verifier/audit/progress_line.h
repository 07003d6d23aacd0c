// The progress line of an audit on a terminal: records, reading rate and
// time left by bytes read.

#ifndef LOTTERY_VERIFIER_AUDIT_PROGRESS_LINE_H_
#define LOTTERY_VERIFIER_AUDIT_PROGRESS_LINE_H_

#include <chrono>
#include <cstdint>

#include "tools/lottery_verifier/main/output.h"

namespace lottery_verifier {

// Shows "Auditing: N records, X MB/s[, T s left]" on one line of
// `terminal` once the audit has taken more than a second, at most ten
// times a second, and erases it when destroyed or Cleared. Writes nothing
// when `terminal` is null or not a terminal.
class ProgressLine {
 public:
  // `totalBytes` is 0 when the size of the input is unknown.
  ProgressLine(Output* terminal, std::uint64_t totalBytes);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  void Update(std::uint64_t records, std::uint64_t bytesRead);
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  Output* terminal_;
  std::uint64_t totalBytes_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDraw_{};
  bool shown_ = false;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_PROGRESS_LINE_H_

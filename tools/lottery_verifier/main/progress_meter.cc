/*
 * Redraws one status line in place and wipes it at the end. The constructor keeps the output only
 * if it is a terminal; a null terminal_ turns all drawing off.
 */
#include "tools/lottery_verifier/main/progress_meter.h"

#include <cstdio>

namespace lottery_verifier {

ProgressMeter::ProgressMeter(Output* terminal, std::string label)
    : terminal_(terminal != nullptr && terminal->IsTerminal() ? terminal
                                                              : nullptr),
      label_(std::move(label)) {}

ProgressMeter::~ProgressMeter() {
  if (shown_) {
    *terminal_ << "\r\x1b[K";
    terminal_->Flush();
  }
}

// The callback holds this object's address, so it must not be called after the meter is destroyed.
ProgressFn ProgressMeter::Callback() {
  if (terminal_ == nullptr) return {};
  return
      [this](std::uint64_t done, std::uint64_t total) { Update(done, total); };
}

void ProgressMeter::Update(std::uint64_t done, std::uint64_t total) {
  if (terminal_ == nullptr) return;
  Clock::time_point now = Clock::now();
  double seconds = std::chrono::duration<double>(now - start_).count();
  if (seconds < 1.0 || now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  // With 30 million of 90 million slots done after 2 s, the rate is 15 M slots/s and 4 s are left.
  double rate = done / seconds;
  double left = rate > 0 ? (total - done) / rate : 0;
  char line[160];
  // The closing escape erases what a longer earlier line left behind.
  std::snprintf(line, sizeof line,
                "\r%s: %llu/%llu slots, %.1f M slots/s, %.0f s left\x1b[K",
                label_.c_str(), static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), rate / 1e6, left);
  *terminal_ << line;
  terminal_->Flush();
  shown_ = true;
}

}  // namespace lottery_verifier

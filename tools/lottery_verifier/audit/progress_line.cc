/*
 * Redraws an audit's progress in place on one terminal line and erases it on request. With a null
 * output, or one that is not a terminal, Update does nothing, and Clear writes only when a line is
 * showing.
 */
#include "tools/lottery_verifier/audit/progress_line.h"

#include <cstdio>

namespace lottery_verifier {

ProgressLine::ProgressLine(Output* terminal, std::uint64_t totalBytes)
    : terminal_(terminal != nullptr && terminal->IsTerminal() ? terminal
                                                              : nullptr),
      totalBytes_(totalBytes) {}

void ProgressLine::Clear() {
  if (!shown_) return;
  *terminal_ << "\r\x1b[K";
  terminal_->Flush();
  shown_ = false;
}

void ProgressLine::Update(std::uint64_t records, std::uint64_t bytesRead) {
  if (terminal_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Nothing shows in the first second, and redraws are at least 100 ms apart.
  if (seconds < 1.0 || now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  const double rate = bytesRead / seconds;
  char line[160];
  int length =
      std::snprintf(line, sizeof line, "\rAuditing: %llu records, %.1f MB/s",
                    static_cast<unsigned long long>(records), rate / 1e6);
  // An unknown size, 0, fails this test and shows no time; 300 of 900 MB read in 3 s gives 6 s
  // left.
  if (totalBytes_ > bytesRead && rate > 0) {
    std::snprintf(line + length, sizeof line - length, ", %.0f s left",
                  (totalBytes_ - bytesRead) / rate);
  }
  *terminal_ << line << "\x1b[K";
  terminal_->Flush();
  shown_ = true;
}

}  // namespace lottery_verifier

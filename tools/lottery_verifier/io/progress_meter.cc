/*
 * Keeps one status line on a terminal current while slots are processed. Update asks Due whether
 * enough time has passed, and only then works out the rate and time left and hands the text to
 * Draw; Clear erases what Draw left.
 */
#include "tools/lottery_verifier/io/progress_meter.h"

#include <cstdio>
#include <utility>

namespace lottery_verifier {

TerminalLine::TerminalLine(Output* terminal, Clock::duration showAfter)
    : terminal_(terminal != nullptr && terminal->IsTerminal() ? terminal
                                                              : nullptr),
      showAfter_(showAfter) {}

std::optional<double> TerminalLine::Due() {
  if (terminal_ == nullptr) return std::nullopt;
  const Clock::time_point now = Clock::now();
  if (now - start_ < showAfter_ ||
      now - lastDraw_ < std::chrono::milliseconds(100)) {
    return std::nullopt;
  }
  // The draw is counted here, not in Draw, so a caller that skips it still waits another 100 ms.
  lastDraw_ = now;
  return std::chrono::duration<double>(now - start_).count();
}

void TerminalLine::Draw(std::string_view text) {
  if (terminal_ == nullptr) return;
  *terminal_ << '\r' << text << "\x1b[K";
  terminal_->Flush();
  shown_ = true;
}

void TerminalLine::Clear() {
  if (!shown_) return;
  *terminal_ << "\r\x1b[K";
  terminal_->Flush();
  shown_ = false;
}

ProgressMeter::ProgressMeter(Output* terminal, std::string label)
    : line_(terminal), label_(std::move(label)) {}

ProgressFn ProgressMeter::Callback() {
  if (!line_.Active()) return {};
  // The callback holds a bare pointer to this meter, which must outlive it.
  return
      [this](std::uint64_t done, std::uint64_t total) { Update(done, total); };
}

void ProgressMeter::Update(std::uint64_t done, std::uint64_t total) {
  const std::optional<double> seconds = line_.Due();
  if (!seconds) return;
  const double rate = done / *seconds;
  // With 3,000,000 of 12,000,000 slots done after 2 s, the rate is 1.5 M slots/s and 6 s are left;
  // with none done it shows 0.
  const double left = rate > 0 ? (total - done) / rate : 0;
  char text[160];
  std::snprintf(text, sizeof text,
                "%s: %llu/%llu slots, %.1f M slots/s, %.0f s left",
                label_.c_str(), static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), rate / 1e6, left);
  line_.Draw(text);
}

}  // namespace lottery_verifier

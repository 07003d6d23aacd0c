/*
 * Builds the status text in a stack buffer, appending optional parts at a running length, only
 * when the meter says a redraw is due.
 */
#include "tools/lottery_verifier/audit/run/progress_line.h"

#include <cstdio>
#include <optional>

namespace lottery_verifier {

void ProgressLine::Update(std::uint64_t records, std::uint64_t bytesRead,
                          std::uint64_t tablesShuffled) {
  const std::optional<double> seconds = line_.Due();
  if (!seconds) return;
  const double rate = bytesRead / *seconds;
  char text[160];
  int length =
      std::snprintf(text, sizeof text, "Auditing: %llu records, %.1f MB/s",
                    static_cast<unsigned long long>(records), rate / 1e6);
  if (tablesShuffled > 0) {
    length += std::snprintf(text + length, sizeof text - length,
                            ", %llu tables shuffled",
                            static_cast<unsigned long long>(tablesShuffled));
  }
  // Also skips an unknown total of 0, and keeps the unsigned subtraction from wrapping; 300 MB
  // total, 100 MB read in 4 s gives 8 s left.
  if (totalBytes_ > bytesRead && rate > 0) {
    std::snprintf(text + length, sizeof text - length, ", %.0f s left",
                  (totalBytes_ - bytesRead) / rate);
  }
  line_.Draw(text);
}

}  // namespace lottery_verifier

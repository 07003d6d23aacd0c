// The progress line of an audit on a terminal: records, reading rate, the
// ichiban tables shuffled and time left by bytes read.

#ifndef LOTTERY_VERIFIER_AUDIT_RUN_PROGRESS_LINE_H_
#define LOTTERY_VERIFIER_AUDIT_RUN_PROGRESS_LINE_H_

#include <cstdint>

#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/progress_meter.h"

namespace lottery_verifier {

// Shows "Auditing: N records, X MB/s[, K tables shuffled][, T s left]" on a
// TerminalLine, erased when destroyed or Cleared; the tables once any were.
class ProgressLine {
 public:
  // `totalBytes` is 0 when the size of the input is unknown.
  ProgressLine(Output* terminal, std::uint64_t totalBytes)
      : line_(terminal), totalBytes_(totalBytes) {}

  void Update(std::uint64_t records, std::uint64_t bytesRead,
              std::uint64_t tablesShuffled);
  void Clear() { line_.Clear(); }

 private:
  TerminalLine line_;
  std::uint64_t totalBytes_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_RUN_PROGRESS_LINE_H_

// The progress line of an audit on a terminal: records, reading rate and
// time left by bytes read.

#ifndef LOTTERY_VERIFIER_AUDIT_PROGRESS_LINE_H_
#define LOTTERY_VERIFIER_AUDIT_PROGRESS_LINE_H_

#include <cstdint>

#include "tools/lottery_verifier/main/output.h"
#include "tools/lottery_verifier/main/progress_meter.h"

namespace lottery_verifier {

// Shows "Auditing: N records, X MB/s[, T s left]" on a TerminalLine, erased
// when destroyed or Cleared.
class ProgressLine {
 public:
  // `totalBytes` is 0 when the size of the input is unknown.
  ProgressLine(Output* terminal, std::uint64_t totalBytes)
      : line_(terminal), totalBytes_(totalBytes) {}

  void Update(std::uint64_t records, std::uint64_t bytesRead);
  void Clear() { line_.Clear(); }

 private:
  TerminalLine line_;
  std::uint64_t totalBytes_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_PROGRESS_LINE_H_

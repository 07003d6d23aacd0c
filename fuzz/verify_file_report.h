// verify-file's report on a receipt held in memory, for the fuzz targets
// that hold other readings of a receipt to it.

#ifndef LOTTERY_VERIFIER_FUZZ_VERIFY_FILE_REPORT_H_
#define LOTTERY_VERIFIER_FUZZ_VERIFY_FILE_REPORT_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/verifier/commands.h"

namespace lottery_verifier {

// Returns what verify-file prints for a receipt file holding `content`,
// read through an anonymous memory file.
inline std::string verifyFileReport(std::string_view content) {
  const int fd = memfd_create("receipt", 0);
  if (fd < 0) std::abort();
  if (write(fd, content.data(), content.size()) !=
      static_cast<ssize_t>(content.size())) {
    std::abort();
  }
  std::string out;
  {
    Output o(&out);
    static_cast<void>(runVerifyFile(o, "/proc/self/fd/" + std::to_string(fd)));
  }
  close(fd);
  return out;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_FUZZ_VERIFY_FILE_REPORT_H_

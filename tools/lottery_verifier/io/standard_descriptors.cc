/*
 * Fills gaps among descriptors 0, 1 and 2 with /dev/null, going upward so that each open lands on
 * the gap being filled.
 */
#include "tools/lottery_verifier/io/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tools/lottery_verifier/text/file_error.h"

namespace lottery_verifier {
namespace {

Error nullDeviceError(int errorNumber) {
  return Error{fileErrorText("open", "/dev/null", systemCause(errorNumber))};
}

// Just EBADF counts as closed; the result is tested first, so errno comes from this call.
bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

Status openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!isClosed(fd)) continue;
    int opened;
    do {
      opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return nullDeviceError(errno);
    // The lowest free number is fd, as the ones below it are open.
    if (opened != fd) {
      const int moved = ::dup2(opened, fd);
      // Saved before close, which may set errno itself and hide why dup2 failed.
      const int error = errno;
      ::close(opened);
      if (moved < 0) return nullDeviceError(error);
    }
  }
  return Status();
}

}  // namespace lottery_verifier

/*
 * Fills whichever of descriptors 0 to 2 are closed with /dev/null, so that a file opened later
 * cannot take a standard stream's number.
 */
#include "tools/lottery_verifier/main/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace lottery_verifier {
namespace {

Error nullDeviceError(int errorNumber) {
  std::string cause = std::strerror(errorNumber);
  if (!cause.empty()) {
    cause[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
  }
  return Error{"open /dev/null: " + cause};
}

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

Status openClosedStandardDescriptors() {
  // Ascending order matters: with 0 and 2 closed, open returns 0 on the first pass and 2 on the
  // third.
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
      // Saved before close, which may overwrite the errno that dup2 set.
      const int error = errno;
      ::close(opened);
      if (moved < 0) return nullDeviceError(error);
    }
  }
  return Status();
}

}  // namespace lottery_verifier

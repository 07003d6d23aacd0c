/*
 * Empties the buffer into the string or descriptor and clears it even when a write fails, so
 * unwritten text is dropped rather than tried again.
 */
#include "tools/lottery_verifier/main/output.h"

#include <unistd.h>

#include <cerrno>

namespace lottery_verifier {

void Output::Flush() {
  if (capture_ != nullptr) {
    capture_->append(buffer_);
  } else {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
      ssize_t written = ::write(fd_, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      // A write may take just part of the text; the loop sends the rest.
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  buffer_.clear();
}

bool Output::IsTerminal() const {
  return capture_ == nullptr && ::isatty(fd_) == 1;
}

}  // namespace lottery_verifier

/*
 * Moves buffered text to its target, carrying on after partial or interrupted writes until all is
 * written or a write fails, and chooses the raw or terminal-safe form of input text.
 */
#include "tools/lottery_verifier/io/output.h"

#include <unistd.h>

#include <cerrno>

#include "tools/lottery_verifier/io/quote.h"

namespace lottery_verifier {

void Output::Flush() {
  if (capture_ != nullptr) {
    capture_->append(buffer_);
  } else if (WriteError() == 0) {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
      const ssize_t written = ::write(fd_, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // A write that takes nothing and gives no cause cannot go on.
        writeError_.store(written < 0 ? errno : EIO);
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  // Also reached after a failure, so text that cannot be written does not pile up.
  buffer_.clear();
}

Output::Output(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

Output& Output::operator<<(InputText value) {
  if (!terminal_) return *this << value.Text;
  return *this << std::string_view(terminalSafe(value.Text));
}

}  // namespace lottery_verifier

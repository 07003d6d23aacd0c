#include "tools/lottery_verifier/text/file_error.h"

#include <cctype>
#include <cstring>

namespace lottery_verifier {

// The page's build has its own, with the words of this one's C library
// (web/system_cause_web.cc).
#if !defined(__EMSCRIPTEN__)
std::string systemCause(int errorNumber) {
  std::string cause = std::strerror(errorNumber);
  if (!cause.empty()) {
    cause[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
  }
  return cause;
}
#endif

std::string fileErrorText(std::string_view operation, std::string_view name,
                          std::string_view cause) {
  std::string text(operation);
  text.append(" ").append(name).append(": ").append(cause);
  return text;
}

}  // namespace lottery_verifier

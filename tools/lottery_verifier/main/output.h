// Buffered output to a file descriptor or, for tests, to a string.

#ifndef LOTTERY_VERIFIER_MAIN_OUTPUT_H_
#define LOTTERY_VERIFIER_MAIN_OUTPUT_H_

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace lottery_verifier {

// Collects text and writes it in large blocks. Text reaches its target when
// the buffer fills, on Flush() and on destruction. Not thread-safe.
class Output {
 public:
  // Writes to the open file descriptor `fd` (not closed here).
  explicit Output(int fd) : fd_(fd) {}
  // Appends everything to `*capture` instead.
  explicit Output(std::string* capture) : capture_(capture) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }

  Output& operator<<(std::string_view text) {
    if (buffer_.size() + text.size() > kBlock) Flush();
    buffer_.append(text);
    return *this;
  }
  Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
  Output& operator<<(std::int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits,
                                     static_cast<std::size_t>(end - digits));
  }

  // Hands over what is buffered. Write errors are ignored: a report has no
  // one to report them to once its output is gone.
  void Flush();

  // True when the target is a terminal.
  bool IsTerminal() const;

  static constexpr std::size_t kBlock = 1 << 20;

 private:
  int fd_ = -1;
  std::string* capture_ = nullptr;
  std::string buffer_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_MAIN_OUTPUT_H_

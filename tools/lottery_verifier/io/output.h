// Buffered output to a file descriptor or, for tests, to a string.

#ifndef LOTTERY_VERIFIER_IO_OUTPUT_H_
#define LOTTERY_VERIFIER_IO_OUTPUT_H_

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace lottery_verifier {

// A value that came from the input (a seed, a name, a path, a message
// quoting one), written as it is, or made terminal-safe on a terminal.
struct InputText {
  std::string_view Text;
};

// Collects text and writes it in large blocks. Text reaches its target when
// the buffer fills, on Flush() and on destruction. Not thread-safe.
class Output {
 public:
  // Writes to the open file descriptor `fd` (not closed here).
  explicit Output(int fd);
  // Appends everything to `*capture` instead, behaving as a terminal when
  // `terminal` is true.
  explicit Output(std::string* capture, bool terminal = false)
      : capture_(capture), terminal_(terminal) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }

  Output& operator<<(std::string_view text) {
    if (buffer_.size() + text.size() > kBufferBytes) Flush();
    buffer_.append(text);
    return *this;
  }
  // Writes terminalSafe(value.Text) on a terminal, value.Text elsewhere.
  Output& operator<<(InputText value);
  Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
  Output& operator<<(std::int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits,
                                     static_cast<std::size_t>(end - digits));
  }

  // Hands over what is buffered. After a write fails, nothing more is
  // written: what is buffered then, and everything later, is dropped.
  void Flush();

  // The system's error number of the first write that failed, or 0. May be
  // read on any thread.
  int WriteError() const { return writeError_.load(std::memory_order_relaxed); }

  // True when the target is a terminal.
  bool IsTerminal() const { return terminal_; }

  static constexpr std::size_t kBufferBytes = 1 << 20;

 private:
  int fd_ = -1;
  std::string* capture_ = nullptr;
  bool terminal_ = false;
  std::string buffer_;
  std::atomic<int> writeError_{0};
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_OUTPUT_H_

/*
 * Opens a ledger by name and hands out its bytes block by block, as they are or decompressed by
 * zlib. LedgerInput::Open picks the reader from the name alone: "-" and names without the .gz
 * ending are read plainly, the rest as gzip. Both readers return 0 bytes at the end of the input
 * and count what they consumed in bytes of the file itself, so the count compares with fileSize_
 * even for a compressed ledger. Failures come back as an Error naming the operation, the ledger
 * and the cause.
 */
#include "tools/lottery_verifier/audit/ledger_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

namespace lottery_verifier {

namespace {

Error fileError(std::string_view operation, std::string_view name,
                std::string_view cause) {
  return Error{std::string(operation) + " " + std::string(name) + ": " +
               std::string(cause)};
}

// Gives 0 for a pipe, a terminal or a failed fstat, so 0 can also mean that the size is unknown.
std::uint64_t regularSize(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// A file or standard input, read as it is.
class PlainInput : public LedgerInput {
 public:
  PlainInput(std::string name, int fd, bool owned)
      : name_(std::move(name)), fd_(fd), owned_(owned) {
    fileSize_ = regularSize(fd);
  }
  ~PlainInput() override {
    if (owned_) ::close(fd_);
  }

  Result<std::size_t> Read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      // A signal that interrupts the call before any byte arrives is no failure, so the read
      // starts again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fileError("read", name_, systemCause(errno));
      consumed_ += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
  }

  std::uint64_t Consumed() const override { return consumed_; }

 private:
  std::string name_;
  int fd_;
  bool owned_;
  std::uint64_t consumed_ = 0;
};

// A gzip stream (one or more members) read through zlib.
class GzipInput : public LedgerInput {
 public:
  GzipInput(std::string name, int fd, gzFile file)
      : name_(std::move(name)), file_(file) {
    fileSize_ = regularSize(fd);
  }
  ~GzipInput() override { gzclose(file_); }

  Result<std::size_t> Read(std::span<char> buffer) override {
    // gzread returns its count as an int, so one call asks for at most INT_MAX bytes and a larger
    // buffer is filled only in part.
    const unsigned want =
        static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
    const int got = gzread(file_, buffer.data(), want);
    // Zero bytes before the end of the stream count as a failure, so the buffer must not be empty.
    if (got < 0 || (got == 0 && !gzeof(file_))) return failure();
    // zlib copies data without a gzip header through unchanged, which would pass for a ledger. An
    // empty file is refused here too, since gzdirect is true for it.
    if (gzdirect(file_)) return fileError("read", name_, "not in gzip format");
    if (got == 0) {
      // A stream cut short ends without an error from gzread itself.
      int code = Z_OK;
      gzerror(file_, &code);
      if (code != Z_OK) return failure();
    }
    return static_cast<std::size_t>(got);
  }

  std::uint64_t Consumed() const override {
    const z_off_t offset = gzoffset(file_);
    // gzoffset is a position in the compressed file, and -1 on error, which becomes 0 here.
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
  }

 private:
  Error failure() {
    int code = Z_OK;
    const char* message = gzerror(file_, &code);
    if (code == Z_ERRNO) return fileError("read", name_, systemCause(errno));
    std::string_view cause = message != nullptr ? message : "";
    // zlib names the stream first ("<fd:3>: "); the name is ours to give.
    if (cause.starts_with("<fd:") && cause.find(">: ") != cause.npos) {
      // For "<fd:3>: invalid block type" the mark is found at 5, so 5 + 3 = 8 characters go and
      // "invalid block type" stays.
      cause.remove_prefix(cause.find(">: ") + 3);
    }
    return fileError("read", name_,
                     cause.empty() ? "unexpected end of file" : cause);
  }

  std::string name_;
  gzFile file_;
};

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

}  // namespace

Result<std::unique_ptr<LedgerInput>> LedgerInput::Open(std::string_view name) {
  const std::string path(name);
  int fd = 0;
  const bool standardInput = name == "-";
  if (!standardInput) {
    // c_str() would end the path at an embedded NUL and open another file than the one named.
    if (path.find('\0') != std::string::npos) {
      return fileError("open", name, systemCause(EINVAL));
    }
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fileError("open", name, systemCause(errno));
  }
  if (standardInput || !endsWith(name, ".gz")) {
    return std::unique_ptr<LedgerInput>(
        std::make_unique<PlainInput>(path, fd, !standardInput));
  }
  // On success the gzFile owns the descriptor and gzclose closes it; on failure it is still ours
  // to close.
  gzFile file = gzdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return fileError("open", name, systemCause(ENOMEM));
  }
  // zlib takes a buffer size only before the first read, so this comes before the stream is handed
  // out.
  gzbuffer(file, 1 << 18);
  return std::unique_ptr<LedgerInput>(
      std::make_unique<GzipInput>(path, fd, file));
}

std::uint64_t ledgerFileSize(std::string_view name) {
  if (name == "-") return 0;
  struct stat info;
  if (::stat(std::string(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return 0;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace lottery_verifier

/*
 * Reads a ledger block by block from one of four sources: a descriptor as it is, a range of a file
 * widened to whole lines, text in memory, or a gzip stream. The factories near the end open the
 * descriptor and choose the reader; after that a caller repeats Read until it returns 0. The
 * readers over files own their descriptor, except for standard input's. Errors carry the name the
 * caller gave, even when the bytes come from another path.
 */
#include "tools/lottery_verifier/audit/input/ledger_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace lottery_verifier {

namespace {

Error fileError(std::string_view operation, std::string_view name,
                std::string_view cause) {
  return Error{fileErrorText(operation, name, cause)};
}

// Examines the open descriptor rather than the name, so the size is that of the file being read
// even if the path is replaced meanwhile.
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
      // A signal that arrives before any byte is read is no failure: the same read is tried again.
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

// Reads with pread at `*at` until `buffer` is full or the file ends;
// returns the bytes read.
Result<std::size_t> readAt(int fd, std::string_view name, std::uint64_t at,
                           std::span<char> buffer) {
  // pread may give fewer bytes than asked before the file ends, hence the loop. A count short of
  // the buffer then means the file's end, which PartInput::Read relies on.
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got,
                              static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fileError("read", name, systemCause(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// A part of a file (see LedgerInput::OpenPart).
class PartInput : public LedgerInput {
 public:
  PartInput(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~PartInput() override { ::close(fd_); }

  // Finds the part's bounds.
  Status Bound(std::uint64_t offset, std::uint64_t length) {
    // Both bounds follow the same rule, so one part's end is the next one's start. With line
    // breaks at bytes 9, 19 and 29, offset 0 and length 10 give bytes 0 to 19; offset 10 and
    // length 10 give bytes 20 to 29.
    Result<std::uint64_t> start = offset == 0
                                      ? Result<std::uint64_t>(std::uint64_t{0})
                                      : afterBreak(offset);
    if (!start) return start.error();
    Result<std::uint64_t> end =
        afterBreak(length > ~std::uint64_t{0} - offset ? ~std::uint64_t{0}
                                                       : offset + length);
    if (!end) return end.error();
    at_ = start.value();
    // Keeps end_ - at_ from wrapping in Read: if the file shrinks between the two searches, the
    // second may stop before the first one's result.
    end_ = std::max(start.value(), end.value());
    return Status();
  }

  Result<std::size_t> Read(std::span<char> buffer) override {
    // At end_ this is 0, so Read then reports the end although the file may go on.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer.size(), end_ - at_));
    Result<std::size_t> got = readAt(fd_, name_, at_, buffer.first(want));
    if (!got) return got;
    at_ += got.value();
    consumed_ += got.value();
    // Makes the end final: later reads ask for 0 bytes even if the file grows again.
    if (got.value() < want) end_ = at_;  // the file was cut short
    return got;
  }

  std::uint64_t Consumed() const override { return consumed_; }

 private:
  // The place just after the first line break at or after `from`, or the
  // file's end.
  Result<std::uint64_t> afterBreak(std::uint64_t from) {
    char chunk[1 << 16];
    for (std::uint64_t at = from;;) {
      Result<std::size_t> got = readAt(fd_, name_, at, chunk);
      if (!got) return got.error();
      // A `from` beyond the file's end comes back unchanged, and the part then reads as empty.
      if (got.value() == 0) return at;
      const std::string_view read(chunk, got.value());
      if (const std::size_t found = read.find('\n');
          found != std::string_view::npos) {
        return at + found + 1;
      }
      at += got.value();
    }
  }

  std::string name_;
  int fd_;
  std::uint64_t at_ = 0;
  std::uint64_t end_ = 0;
  std::uint64_t consumed_ = 0;
};

// Bytes in memory.
class TextInput : public LedgerInput {
 public:
  explicit TextInput(std::string_view text) : text_(text) {}

  Result<std::size_t> Read(std::span<char> buffer) override {
    // consumed_ stays within the text's size, so the subtraction cannot wrap.
    const std::size_t size = std::min(buffer.size(), text_.size() - consumed_);
    std::copy_n(text_.data() + consumed_, size, buffer.data());
    consumed_ += size;
    return size;
  }

  std::uint64_t Consumed() const override { return consumed_; }

 private:
  std::string_view text_;
  std::size_t consumed_ = 0;
};

// A gzip stream read with zlib's inflate: one or more members, one after
// the other, and nothing after the last. Bytes after a member that do not
// begin with the gzip magic bytes fail the read; zlib's own reader would
// pass over them.
class GzipInput : public LedgerInput {
 public:
  GzipInput(std::string name, int fd)
      : name_(std::move(name)), fd_(fd), in_(kInputBytes) {
    fileSize_ = regularSize(fd);
  }
  ~GzipInput() override {
    // inflateEnd is for a stream that inflateInit2 has set up; a read that failed before the first
    // member leaves none.
    if (started_) inflateEnd(&stream_);
    ::close(fd_);
  }

  Result<std::size_t> Read(std::span<char> buffer) override;

  // Leaves out what was read ahead but not yet inflated: 262144 bytes taken with 62144 still
  // unread count as 200000.
  std::uint64_t Consumed() const override { return taken_ - stream_.avail_in; }

 private:
  static constexpr std::size_t kInputBytes = std::size_t{1} << 18;
  static constexpr unsigned char kMagic[2] = {0x1f, 0x8b};

  Status fill();
  Status startMember();
  Error failure(std::string_view cause) const {
    return fileError("read", name_, cause);
  }
  Error inflateFailure(int code) const;

  std::string name_;
  int fd_;
  std::vector<unsigned char> in_;
  // Zeroed because inflateInit2 reads the allocator fields (null selects zlib's own) and fill
  // reads avail_in before any input has arrived.
  z_stream stream_{};
  std::uint64_t taken_ = 0;  // bytes read from fd_
  bool started_ = false;     // stream_ is initialised
  bool atEOF_ = false;       // fd_ has no more bytes
  bool betweenMembers_ = true;
  bool ended_ = false;  // the last member is read, nothing follows it
};

// Moves the unread input to the start of in_ and reads more after it.
Status GzipInput::fill() {
  // The unread bytes may overlap their new place, hence memmove.
  if (stream_.avail_in > 0) {
    std::memmove(in_.data(), stream_.next_in, stream_.avail_in);
  }
  stream_.next_in = in_.data();
  for (;;) {
    // Callers fill with at most one byte unread, so the room asked for is never 0 and a result of
    // 0 does mean the end of the file.
    const ssize_t got = ::read(fd_, in_.data() + stream_.avail_in,
                               in_.size() - stream_.avail_in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure(systemCause(errno));
    if (got == 0) atEOF_ = true;
    stream_.avail_in += static_cast<uInt>(got);
    taken_ += static_cast<std::uint64_t>(got);
    return Status();
  }
}

// Between members: ends the stream at the end of the input after a
// member, starts the next member where the magic bytes follow, and fails
// on anything else (an empty file too, as no gzip stream).
Status GzipInput::startMember() {
  // The two magic bytes may arrive in separate reads, so this repeats until both are there or the
  // file ends.
  while (stream_.avail_in < 2 && !atEOF_) {
    if (Status read = fill(); !read) return read;
  }
  // started_ tells the end after a complete member from an empty file, which falls through to the
  // format error.
  if (stream_.avail_in == 0 && started_) {
    ended_ = true;
    return Status();
  }
  if (stream_.avail_in < 2 || stream_.next_in[0] != kMagic[0] ||
      stream_.next_in[1] != kMagic[1]) {
    return failure(started_ ? "trailing data after gzip stream"
                            : "not in gzip format");
  }
  // One stream serves all members. A reset keeps next_in and avail_in, so bytes of the next member
  // already buffered are not lost.
  if (!started_) {
    // 15 allows the largest window, 32 KiB; adding 16 makes zlib expect a gzip header and check
    // the trailer's checksum and length.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) {
      return failure(systemCause(ENOMEM));
    }
    started_ = true;
  } else if (inflateReset(&stream_) != Z_OK) {
    return failure("internal error: inflate stream corrupt");
  }
  betweenMembers_ = false;
  return Status();
}

Error GzipInput::inflateFailure(int code) const {
  if (code == Z_MEM_ERROR) return failure(systemCause(ENOMEM));
  if (code == Z_DATA_ERROR) {
    return failure(stream_.msg != nullptr ? stream_.msg
                                          : "compressed data error");
  }
  return failure("internal error: inflate stream corrupt");
}

Result<std::size_t> GzipInput::Read(std::span<char> buffer) {
  // zlib counts in uInt, which may be narrower than size_t; a larger buffer is filled only in
  // part.
  const uInt want =
      static_cast<uInt>(std::min<std::size_t>(buffer.size(), UINT_MAX));
  stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
  stream_.avail_out = want;
  // Goes round until there is some output, since returning 0 would tell the caller the ledger has
  // ended. Headers, trailers and empty members take input without giving any.
  while (!ended_ && stream_.avail_out == want && want > 0) {
    if (betweenMembers_) {
      if (Status start = startMember(); !start) return start.error();
      continue;
    }
    if (stream_.avail_in == 0) {
      if (Status read = fill(); !read) return read.error();
      // A member is still open here, so running out of input means the stream was cut short.
      if (stream_.avail_in == 0) return failure("unexpected end of file");
    }
    // Z_BUF_ERROR only says that no progress was possible this time, so it does not fail the read.
    const int code = inflate(&stream_, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      // Bytes after the member stay in in_ for startMember. Output that came with the member's end
      // is returned first.
      betweenMembers_ = true;
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      return inflateFailure(code);
    }
  }
  return static_cast<std::size_t>(want - stream_.avail_out);
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

}  // namespace

Result<std::unique_ptr<LedgerInput>> LedgerInput::Open(std::string_view name,
                                                       std::string_view at) {
  const std::string path(at.empty() ? name : at);
  int fd = 0;
  const bool standardInput = name == "-";
  if (!standardInput) {
    // c_str() would end at the NUL, and open would take a shorter path than the one given.
    if (path.find('\0') != std::string::npos) {
      return fileError("open", name, systemCause(EINVAL));
    }
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fileError("open", name, systemCause(errno));
  }
  // The ending is looked for in `name`, not in the path opened, so `name` alone decides how the
  // bytes are read.
  if (standardInput || !endsWith(name, ".gz")) {
    return std::unique_ptr<LedgerInput>(
        std::make_unique<PlainInput>(std::string(name), fd, !standardInput));
  }
  return std::unique_ptr<LedgerInput>(
      std::make_unique<GzipInput>(std::string(name), fd));
}

Result<std::unique_ptr<LedgerInput>> LedgerInput::OpenPart(
    std::string_view name, std::string_view path, std::uint64_t offset,
    std::uint64_t length) {
  const std::string file(path);
  if (file.find('\0') != std::string::npos) {
    return fileError("open", name, systemCause(EINVAL));
  }
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fileError("open", name, systemCause(errno));
  // The input owns fd from here on, so a failing Bound closes it too.
  auto input = std::make_unique<PartInput>(std::string(name), fd);
  if (Status bounded = input->Bound(offset, length); !bounded) {
    return bounded.error();
  }
  return std::unique_ptr<LedgerInput>(std::move(input));
}

// A last line without a break is not counted: "a\nb" gives 1.
Result<std::uint64_t> countLineBreaks(LedgerInput& input) {
  std::vector<char> buffer(1 << 20);
  std::uint64_t breaks = 0;
  for (;;) {
    Result<std::size_t> got = input.Read(buffer);
    if (!got) return got.error();
    if (got.value() == 0) return breaks;
    breaks += static_cast<std::uint64_t>(
        std::count(buffer.data(), buffer.data() + got.value(), '\n'));
  }
}

std::unique_ptr<LedgerInput> LedgerInput::FromText(std::string_view text) {
  return std::make_unique<TextInput>(text);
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

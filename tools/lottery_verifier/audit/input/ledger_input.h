// Reading one ledger: a file, standard input ("-"), or a file whose name
// ends in ".gz" through zlib: one or more gzip members and nothing else.

#ifndef LOTTERY_VERIFIER_AUDIT_INPUT_LEDGER_INPUT_H_
#define LOTTERY_VERIFIER_AUDIT_INPUT_LEDGER_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/text/file_error.h"

namespace lottery_verifier {

// An open ledger, read from start to end in blocks.
class LedgerInput {
 public:
  // Opens the ledger `name`: standard input for "-", a gzip stream for a
  // name ending in ".gz" (members one after the other, as concatenated gzip
  // files are), otherwise the file as it is. Fails with
  // "open NAME: cause", the cause being the system's description in lower
  // case ("no such file or directory"). With `path`, opens the file there
  // instead, its messages still naming `name`.
  static Result<std::unique_ptr<LedgerInput>> Open(std::string_view name,
                                                   std::string_view path = {});

  // Opens a part of the plain ledger file at `path` (messages name it
  // `name`): the whole lines that start after the first line break at or
  // after byte `offset` (from byte 0 when `offset` is 0) up to the first
  // line break at or after byte offset + length, that break included, or
  // the file's end. Consecutive ranges give consecutive parts that hold
  // each line once, as blocks cut at a delimiter are. Fails as Open and
  // Read do.
  static Result<std::unique_ptr<LedgerInput>> OpenPart(std::string_view name,
                                                       std::string_view path,
                                                       std::uint64_t offset,
                                                       std::uint64_t length);

  // A ledger whose bytes are `text`, read as a plain file is (its lines
  // need not start at the file's start). `text` must outlive the input.
  static std::unique_ptr<LedgerInput> FromText(std::string_view text);

  virtual ~LedgerInput() = default;

  // Reads up to buffer.size() bytes and returns how many; 0 at the end.
  // Fails with "read NAME: cause" (for gzip streams the cause is zlib's,
  // such as "unexpected end of file" or "incorrect data check", or "not in
  // gzip format" for a file that does not begin with a gzip member, or
  // "trailing data after gzip stream" for bytes after the last member that
  // do not begin another).
  virtual Result<std::size_t> Read(std::span<char> buffer) = 0;

  // Bytes taken from the file so far (compressed bytes for a gzip stream).
  virtual std::uint64_t Consumed() const = 0;

  // The size of the file in bytes, or 0 when it is not a regular file.
  std::uint64_t FileSize() const { return fileSize_; }

 protected:
  std::uint64_t fileSize_ = 0;
};

// Returns the line breaks in `input`, read to its end, or its read's
// failure.
Result<std::uint64_t> countLineBreaks(LedgerInput& input);

// Returns the size of the regular file `name` (0 for "-", for anything
// that is not a regular file, and for a file that cannot be examined).
std::uint64_t ledgerFileSize(std::string_view name);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_INPUT_LEDGER_INPUT_H_

#include "tools/lottery_verifier/io/receipt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include "tools/lottery_verifier/io/json_reader.h"
#include "tools/lottery_verifier/text/file_error.h"
#include "tools/lottery_verifier/text/rfc3339.h"

namespace lottery_verifier {
namespace {

Error fieldMismatch(std::string_view kind, const ReceiptField& field) {
  return Error{"cannot decode " + std::string(kind) + " into field " +
               std::string(field.Key) + " of type " +
               std::string(field.TypeName())};
}

// Stores an integer literal in its field; fails when the literal has a
// fraction or exponent or lies outside the signed 64-bit range, or is
// negative for a NonNegative field.
Status decodeInteger(std::string_view literal, const ReceiptField& field,
                     LedgerRecord& record) {
  std::int64_t value = 0;
  const char* end = literal.data() + literal.size();
  const auto [stop, failure] = std::from_chars(literal.data(), end, value);
  if (failure != std::errc{} || stop != end ||
      (field.NonNegative && value < 0)) {
    return fieldMismatch("number " + std::string(literal), field);
  }
  storeInteger(field, value, record);
  return Status();
}

// Consumes the next value into its field of `record`; returns the type
// mismatch, if any, with the field left as it was.
Status decodeMember(JsonReader& reader, const ReceiptField& field,
                    LedgerRecord& record) {
  const JsonKind kind = reader.PeekKind();
  if (kind == JsonKind::kString && field.IsText()) {
    if (field.LedgerText != nullptr) {
      record.*field.LedgerText = reader.ReadString();
    } else {
      record.Draw.*field.Text = reader.ReadString();
    }
    return Status();
  }
  if (kind == JsonKind::kString && field.TakesTimeText) {
    Result<std::int64_t> time = parseRfc3339(reader.ReadString());
    if (!time) return fieldMismatch(jsonKindName(kind), field);
    storeInteger(field, time.value(), record);
    return Status();
  }
  if (kind == JsonKind::kNumber && !field.IsText()) {
    return decodeInteger(reader.ReadNumber(), field, record);
  }
  reader.SkipValue();
  if (kind == JsonKind::kNull) return Status();
  return fieldMismatch(jsonKindName(kind), field);
}

// Decodes a receipt, with the ledger keys when `ledger` is set.
Result<LedgerRecord> decodeRecord(std::string_view content, bool ledger) {
  if (Status syntax = checkJsonSyntax(content); !syntax) return syntax.error();
  JsonReader reader(content);
  const JsonKind top = reader.PeekKind();
  if (top == JsonKind::kNull) return LedgerRecord{};
  if (top != JsonKind::kObject) {
    return Error{"cannot decode " + std::string(jsonKindName(top)) +
                 " into record Receipt"};
  }
  LedgerRecord record;
  // A mismatch of the receipt's own fields is the one decodeReceipt
  // reports, and comes first; a ledger key's counts only without one.
  Status firstMismatch;
  Status firstLedgerMismatch;
  std::string key;
  reader.EnterObject();
  while (reader.NextMember(&key)) {
    const ReceiptField* field = findReceiptField(key, ledger);
    if (field == nullptr) {
      reader.SkipValue();
      continue;
    }
    Status decoded = decodeMember(reader, *field, record);
    Status& first = field->IsLedger() ? firstLedgerMismatch : firstMismatch;
    if (!decoded && first) first = std::move(decoded);
  }
  if (!firstMismatch) return firstMismatch.error();
  if (!firstLedgerMismatch) return firstLedgerMismatch.error();
  return record;
}

Error fileError(std::string_view operation, std::string_view path,
                std::string_view cause) {
  return Error{fileErrorText(operation, path, cause)};
}

Error systemFileError(std::string_view operation, std::string_view path,
                      int errorNumber) {
  return fileError(operation, path, systemCause(errorNumber));
}

std::string tooLargeCause() {
  return "file is larger than the limit of " +
         std::to_string(kMaxReceiptBytes) + " bytes";
}

// Reserves room for the content of a regular file, up to one byte past the
// limit; other files grow as they are read.
void reserveForFile(int fd, std::string& content) {
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(
        std::min(static_cast<std::size_t>(info.st_size), kMaxReceiptBytes + 1));
  }
}

// Reads `fd` to its end, or until more than kMaxReceiptBytes have come.
Result<std::string> readAll(int fd, std::string_view path) {
  std::string content;
  reserveForFile(fd, content);
  char block[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return systemFileError("read", path, errno);
    if (got == 0) return content;
    if (content.size() + static_cast<std::size_t>(got) > kMaxReceiptBytes) {
      return fileError("read", path, tooLargeCause());
    }
    content.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace

Result<Receipt> decodeReceipt(std::string_view content) {
  Result<LedgerRecord> record = decodeRecord(content, false);
  if (!record) return record.error();
  return std::move(record).value().Draw;
}

Result<LedgerRecord> decodeLedgerRecordByReader(std::string_view content) {
  return decodeRecord(content, true);
}

std::string jsonParseErrorText(std::string_view cause) {
  return "Error parsing JSON: " + std::string(cause);
}

Result<std::string> readReceiptFile(std::string_view path) {
  const std::string name(path);
  if (name.find('\0') != std::string::npos) {
    return systemFileError("open", path, EINVAL);
  }
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return systemFileError("open", path, errno);
  Result<std::string> content = readAll(fd, path);
  ::close(fd);
  return content;
}

}  // namespace lottery_verifier

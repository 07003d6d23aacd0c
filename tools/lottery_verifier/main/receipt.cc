#include "tools/lottery_verifier/main/receipt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "tools/lottery_verifier/main/byte_words.h"
#include "tools/lottery_verifier/main/commands.h"
#include "tools/lottery_verifier/main/json_reader.h"
#include "tools/lottery_verifier/main/receipt_rules.h"

namespace lottery_verifier {
namespace {

// One member of a receipt: its key and the text or integer field it fills,
// for ledger keys an optional one.
struct Field {
  std::string_view Key;
  std::string Receipt::*Text = nullptr;
  std::int64_t Receipt::*Integer = nullptr;
  std::optional<std::string> LedgerRecord::*LedgerText = nullptr;
  std::optional<std::int64_t> LedgerRecord::*LedgerInteger = nullptr;

  bool IsText() const { return Text != nullptr || LedgerText != nullptr; }
  bool IsLedger() const {
    return LedgerText != nullptr || LedgerInteger != nullptr;
  }
};

const Field kFields[] = {
    {"mode", &Receipt::Mode, nullptr},
    {"seed", &Receipt::Seed, nullptr},
    {"issue_id", nullptr, &Receipt::IssueID},
    {"user_id", nullptr, &Receipt::UserID},
    {"salt", &Receipt::Salt, nullptr},
    {"weights", &Receipt::Weights, nullptr},
    {"slot_index", nullptr, &Receipt::SlotIndex},
    {"rewards", &Receipt::Rewards, nullptr},
    {"reward_id", nullptr, nullptr, nullptr, &LedgerRecord::RewardID},
    {"seed_hash", nullptr, nullptr, &LedgerRecord::SeedHash, nullptr},
};

// Returns the key under simple case folding when every character folds to
// ASCII: ASCII letters to lower case, U+017F (long s) to s and U+212A
// (Kelvin sign) to k. Returns nothing for a key with any other non-ASCII
// character, since no field key could match it.
std::optional<std::string> foldKeyToAscii(std::string_view key) {
  std::string folded;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
      folded.push_back(static_cast<char>(std::tolower(c)));
    } else if (key.substr(i, 2) == "\xC5\xBF") {
      folded.push_back('s');
      i += 1;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {
      folded.push_back('k');
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return folded;
}

// Returns the field a decoded key names, ledger keys included when `ledger`
// is set, or nullptr for a key of no such field.
const Field* findField(std::string_view key, bool ledger) {
  for (const Field& field : kFields) {
    if (field.Key == key && (ledger || !field.IsLedger())) return &field;
  }
  const std::optional<std::string> folded = foldKeyToAscii(key);
  if (!folded) return nullptr;
  for (const Field& field : kFields) {
    if (field.Key == *folded && (ledger || !field.IsLedger())) return &field;
  }
  return nullptr;
}

Error fieldMismatch(std::string_view kind, const Field& field) {
  return Error{"cannot decode " + std::string(kind) + " into field " +
               std::string(field.Key) + " of type " +
               (field.IsText() ? "string" : "int64")};
}

// Stores an integer literal in its field; fails when the literal has a
// fraction or exponent or lies outside the signed 64-bit range.
Status decodeInteger(std::string_view literal, const Field& field,
                     LedgerRecord& record) {
  std::int64_t value = 0;
  const char* end = literal.data() + literal.size();
  const auto [stop, failure] = std::from_chars(literal.data(), end, value);
  if (failure != std::errc{} || stop != end) {
    return fieldMismatch("number " + std::string(literal), field);
  }
  if (field.LedgerInteger != nullptr) {
    record.*field.LedgerInteger = value;
  } else {
    record.Draw.*field.Integer = value;
  }
  return Status();
}

// Consumes the next value into its field of `record`; returns the type
// mismatch, if any, with the field left as it was.
Status decodeMember(JsonReader& reader, const Field& field,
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
  if (kind == JsonKind::kNumber && !field.IsText()) {
    return decodeInteger(reader.ReadNumber(), field, record);
  }
  reader.SkipValue();
  if (kind == JsonKind::kNull) return Status();
  return fieldMismatch(jsonKindName(kind), field);
}

std::string lowerFirst(std::string text) {
  if (!text.empty()) {
    text[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

Error fileError(std::string_view operation, std::string_view path,
                std::string_view cause) {
  return Error{std::string(operation) + " " + std::string(path) + ": " +
               std::string(cause)};
}

Error systemFileError(std::string_view operation, std::string_view path,
                      int errorNumber) {
  return fileError(operation, path, lowerFirst(std::strerror(errorNumber)));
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
  Status firstMismatch;
  std::string key;
  reader.EnterObject();
  while (reader.NextMember(&key)) {
    const Field* field = findField(key, ledger);
    if (field == nullptr) {
      reader.SkipValue();
      continue;
    }
    Status decoded = decodeMember(reader, *field, record);
    if (!decoded && firstMismatch) firstMismatch = std::move(decoded);
  }
  if (!firstMismatch) return firstMismatch.error();
  return record;
}

// Reads the plain form of decodePlainLedgerRecord, one token at a time;
// every method returns false where the content leaves that form.
class PlainRecordReader {
 public:
  explicit PlainRecordReader(std::string_view text) : text_(text) {}

  bool Read(LedgerRecord& record) {
    Receipt& draw = record.Draw;
    for (std::string* text : {&draw.Mode, &draw.Seed, &draw.Salt,
                              &draw.Weights, &draw.Rewards}) {
      text->clear();
    }
    draw.IssueID = draw.UserID = draw.SlotIndex = 0;
    record.RewardID.reset();
    record.SeedHash.reset();
    skipSpace();
    if (!take('{')) return false;
    skipSpace();
    if (take('}')) return end();
    for (;;) {
      std::string_view key;
      if (!takeString(&key)) return false;
      skipSpace();
      if (!take(':')) return false;
      skipSpace();
      if (!takeValue(findField(key, true), record)) return false;
      skipSpace();
      if (take('}')) return end();
      if (!take(',')) return false;
      skipSpace();
    }
  }

 private:
  static bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
  // The bytes that may end a number or a null.
  static bool isDelimiter(char c) { return isSpace(c) || c == ',' || c == '}'; }

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }
  bool take(char c) {
    if (pos_ == text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool end() {
    skipSpace();
    return pos_ == text_.size();
  }
  bool takeString(std::string_view* body) {
    if (!take('"')) return false;
    const std::size_t start = pos_;
    // Eight plain bytes at a time: no quote, backslash, control character
    // or byte from 0x80 up.
    while (text_.size() - pos_ >= 8) {
      const std::uint64_t word = loadWord(text_.data() + pos_);
      if ((word & kByteHighs) != 0 || hasByteBelow(word, 0x20) ||
          hasByte(word, '"') || hasByte(word, '\\')) {
        break;
      }
      pos_ += 8;
    }
    for (; pos_ < text_.size(); ++pos_) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        *body = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
    }
    return false;
  }
  // Takes a member's value into `field` (none: an unknown key).
  bool takeValue(const Field* field, LedgerRecord& record) {
    if (pos_ == text_.size()) return false;
    const char first = text_[pos_];
    if (first == '"') {
      std::string_view body;
      if (!takeString(&body)) return false;
      if (field == nullptr) return true;
      if (field->LedgerText != nullptr) {
        record.*field->LedgerText = std::string(body);
      } else if (field->Text != nullptr) {
        (record.Draw.*field->Text).assign(body);
      } else {
        return false;
      }
      return true;
    }
    if (first == 'n') {
      if (text_.substr(pos_, 4) != "null") return false;
      pos_ += 4;
      return pos_ < text_.size() && isDelimiter(text_[pos_]);
    }
    return takeInteger(field, record);
  }
  bool takeInteger(const Field* field, LedgerRecord& record) {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      ++pos_;
    }
    if (pos_ == digits || pos_ == text_.size() || !isDelimiter(text_[pos_]) ||
        (text_[digits] == '0' && pos_ - digits > 1)) {
      return false;
    }
    if (field == nullptr) return true;
    if (field->IsText()) return false;
    std::int64_t value = 0;
    const char* end = text_.data() + pos_;
    const auto [stop, failure] =
        std::from_chars(text_.data() + start, end, value);
    if (failure != std::errc{} || stop != end) return false;
    if (field->LedgerInteger != nullptr) {
      record.*field->LedgerInteger = value;
    } else {
      record.Draw.*field->Integer = value;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool decodePlainLedgerRecord(std::string_view content, LedgerRecord* record) {
  return PlainRecordReader(content).Read(*record);
}

Result<Receipt> decodeReceipt(std::string_view content) {
  Result<LedgerRecord> record = decodeRecord(content, false);
  if (!record) return record.error();
  return std::move(record).value().Draw;
}

Result<LedgerRecord> decodeLedgerRecord(std::string_view content) {
  LedgerRecord record;
  if (decodePlainLedgerRecord(content, &record)) return record;
  return decodeRecord(content, true);
}

Result<LedgerRecord> decodeLedgerRecordByReader(std::string_view content) {
  return decodeRecord(content, true);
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

void runVerifyFile(Output& out, std::string_view path, Output* progress) {
  if (path.empty()) {
    out << "Error: Missing file path.\n";
    return;
  }
  Result<Receipt> receipt = Error{};
  {
    // The content is released as soon as it is decoded.
    Result<std::string> content = readReceiptFile(path);
    if (!content) {
      out << "Error reading file: " << InputText{content.error().Message}
          << '\n';
      return;
    }
    receipt = decodeReceipt(content.value());
  }
  if (!receipt) {
    out << "Error parsing JSON: " << InputText{receipt.error().Message} << '\n';
    return;
  }
  if (Result<DrawMode> draw = receiptDraw(receipt.value()); !draw) {
    out << InputText{draw.error().Message} << '\n';
    return;
  }
  for (const Command& command : commandTable()) {
    if (command.ReceiptMode == receipt.value().Mode) {
      command.Run(RunValues{std::move(receipt).value(), ""},
                  RunContext{out, progress});
      return;
    }
  }
}

}  // namespace lottery_verifier

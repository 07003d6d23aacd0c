#include "tools/lottery_verifier/main/receipt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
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

constexpr Field kFields[] = {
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

// The lengths of the shortest and the longest field key.
constexpr std::pair<std::size_t, std::size_t> kKeyLengths = [] {
  std::pair<std::size_t, std::size_t> lengths{kFields[0].Key.size(),
                                              kFields[0].Key.size()};
  for (const Field& field : kFields) {
    lengths.first = std::min(lengths.first, field.Key.size());
    lengths.second = std::max(lengths.second, field.Key.size());
  }
  return lengths;
}();
constexpr std::size_t kShortestKey = kKeyLengths.first;
constexpr std::size_t kLongestKey = kKeyLengths.second;
static_assert(kShortestKey >= 4 && kLongestKey <= 16);

// The fields by the length of their keys, for findExactField.
constexpr std::size_t kMostOfOneLength = 3;
using FieldsOfLength = std::array<const Field*, kMostOfOneLength>;
constexpr std::array<FieldsOfLength, kLongestKey + 1> kFieldsByLength = [] {
  std::array<FieldsOfLength, kLongestKey + 1> table{};
  for (const Field& field : kFields) {
    FieldsOfLength& same = table.at(field.Key.size());
    *std::find(same.begin(), same.end(), nullptr) = &field;
  }
  return table;
}();

// True when the `size` bytes at `a` and `b` are equal, for keys of field
// length: two overlapping loads from each, no call.
bool sameKeyBytes(const char* a, const char* b, std::size_t size) {
  if (size >= 8) {
    return loadWord(a) == loadWord(b) &&
           loadWord(a + size - 8) == loadWord(b + size - 8);
  }
  auto load4 = [](const char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  return load4(a) == load4(b) && load4(a + size - 4) == load4(b + size - 4);
}

// Returns the field whose key is exactly `key`, ledger keys included, or
// nullptr.
const Field* findExactField(std::string_view key) {
  if (key.size() < kShortestKey || key.size() > kLongestKey) return nullptr;
  for (const Field* field : kFieldsByLength[key.size()]) {
    if (field == nullptr) break;
    if (sameKeyBytes(field->Key.data(), key.data(), key.size())) return field;
  }
  return nullptr;
}

// Returns the field a key names under simple case folding, or nullptr.
[[gnu::noinline]] const Field* findFieldFolded(std::string_view key) {
  const std::optional<std::string> folded = foldKeyToAscii(key);
  return folded ? findExactField(*folded) : nullptr;
}

// Returns the field a decoded key names, ledger keys included when `ledger`
// is set, or nullptr for a key of no such field.
const Field* findField(std::string_view key, bool ledger) {
  const Field* field = findExactField(key);
  if (field == nullptr) field = findFieldFolded(key);
  return field != nullptr && (ledger || !field->IsLedger()) ? field : nullptr;
}

Error fieldMismatch(std::string_view kind, const Field& field) {
  return Error{"cannot decode " + std::string(kind) + " into field " +
               std::string(field.Key) + " of type " +
               (field.IsText() ? "string" : "int64")};
}

// Stores `value` in the integer field `field` of `record`.
void storeInteger(const Field& field, std::int64_t value,
                  LedgerRecord& record) {
  if (field.LedgerInteger != nullptr) {
    record.*field.LedgerInteger = value;
  } else {
    record.Draw.*field.Integer = value;
  }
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
  storeInteger(field, value, record);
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
  // A mismatch of the receipt's own fields is the one decodeReceipt
  // reports, and comes first; a ledger key's counts only without one.
  Status firstMismatch;
  Status firstLedgerMismatch;
  std::string key;
  reader.EnterObject();
  while (reader.NextMember(&key)) {
    const Field* field = findField(key, ledger);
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

// JSON white space. Most bytes met are above the blank: one comparison
// decides for them.
bool isJsonSpace(char c) {
  return static_cast<unsigned char>(c) <= ' ' &&
         (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// The bytes that may end a number or a null.
bool isDelimiter(char c) { return isJsonSpace(c) || c == ',' || c == '}'; }

// Reads the integer token at `*p` in the plain form: an optional minus,
// digits without a leading zero, and then, before `end`, a byte that ends
// a token. When `value` is set, the number must lie in the signed 64-bit
// range too, and is stored there. Returns false, with `*p` anywhere, where
// the text leaves that form; else moves `*p` to the byte after the digits.
bool readPlainInteger(const char** at, const char* end, std::int64_t* value) {
  const char* p = *at;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const digits = p;
  std::uint64_t magnitude = 0;
  while (p != end && *p >= '0' && *p <= '9') {
    // Wraps past 19 digits, which are declined below.
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
    ++p;
  }
  *at = p;
  const auto count = static_cast<std::size_t>(p - digits);
  if (count == 0 || p == end || !isDelimiter(*p) ||
      (*digits == '0' && count > 1)) {
    return false;
  }
  if (value == nullptr) return true;
  // Nineteen digits always fit in 64 unsigned bits; a literal outside the
  // signed range goes to the general reader, which names it.
  constexpr auto kMax =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (count > 19 || magnitude > (negative ? kMax + 1 : kMax)) return false;
  *value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

// Reads the plain form of decodePlainLedgerRecord, one token at a time;
// each step returns false where the content leaves that form. The position
// is a local pointer, so that the scanning loops keep it in a register.
// When `numbers` is set, the integers stored in fields are listed there in
// order, by their place in `text`.
bool readPlainRecord(std::string_view text, LedgerRecord& record,
                     std::vector<LedgerLineDecoder::Number>* numbers) {
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  auto skipSpace = [&] {
    while (p != end && isJsonSpace(*p)) ++p;
  };
  auto take = [&](char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  };
  auto takeString = [&](std::string_view* body) {
    if (!take('"')) return false;
    const char* const start = p;
    p = skipPlainStringBytes(p, end);
    if (p == end || *p != '"') return false;
    *body = std::string_view(start, static_cast<std::size_t>(p - start));
    ++p;
    return true;
  };
  auto takeInteger = [&](const Field* field) {
    if (field == nullptr) return readPlainInteger(&p, end, nullptr);
    const char* const start = p;
    std::int64_t value;
    if (field->IsText() || !readPlainInteger(&p, end, &value)) return false;
    storeInteger(*field, value, record);
    if (numbers != nullptr) {
      numbers->push_back({static_cast<std::size_t>(start - text.data()),
                          static_cast<std::size_t>(p - text.data()),
                          static_cast<std::size_t>(field - kFields)});
    }
    return true;
  };
  // Takes a member's value into `field` (none: an unknown key).
  auto takeValue = [&](const Field* field) {
    if (p == end) return false;
    if (*p == '"') {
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
    if (*p == 'n') {
      if (end - p < 4 || std::string_view(p, 4) != "null") return false;
      p += 4;
      return p != end && isDelimiter(*p);
    }
    return takeInteger(field);
  };
  auto atEnd = [&] {
    skipSpace();
    return p == end;
  };

  Receipt& draw = record.Draw;
  for (std::string* field :
       {&draw.Mode, &draw.Seed, &draw.Salt, &draw.Weights, &draw.Rewards}) {
    field->clear();
  }
  draw.IssueID = draw.UserID = draw.SlotIndex = 0;
  record.RewardID.reset();
  record.SeedHash.reset();
  skipSpace();
  if (!take('{')) return false;
  skipSpace();
  if (take('}')) return atEnd();
  for (;;) {
    std::string_view key;
    if (!takeString(&key)) return false;
    skipSpace();
    if (!take(':')) return false;
    skipSpace();
    if (!takeValue(findField(key, true))) return false;
    skipSpace();
    if (take('}')) return atEnd();
    if (!take(',')) return false;
    skipSpace();
  }
}

// Decodes a ledger line into `*record`: in one pass when it is in the plain
// form (listing its integers in `*numbers` when set), else by the general
// reader. Returns whether the plain form was read.
Result<bool> decodeLedgerLine(std::string_view content, LedgerRecord* record,
                              std::vector<LedgerLineDecoder::Number>* numbers) {
  if (readPlainRecord(content, *record, numbers)) return true;
  Result<LedgerRecord> decoded = decodeRecord(content, true);
  if (!decoded) return decoded.error();
  *record = std::move(decoded).value();
  return false;
}

}  // namespace

bool decodePlainLedgerRecord(std::string_view content, LedgerRecord* record) {
  return readPlainRecord(content, *record, nullptr);
}

Result<Receipt> decodeReceipt(std::string_view content) {
  Result<LedgerRecord> record = decodeRecord(content, false);
  if (!record) return record.error();
  return std::move(record).value().Draw;
}

Result<LedgerRecord> decodeLedgerRecord(std::string_view content) {
  LedgerRecord record;
  Result<bool> decoded = decodeLedgerLine(content, &record, nullptr);
  if (!decoded) return decoded.error();
  return record;
}

Status LedgerLineDecoder::Decode(std::string_view line) {
  likeLast_ = matchLast(line) == line.size();
  if (likeLast_) return Status();
  numbers_.clear();
  Result<bool> plain = decodeLedgerLine(line, &record_, &numbers_);
  haveLast_ = plain && plain.value();
  if (haveLast_) last_.assign(line);
  if (!plain) return plain.error();
  return Status();
}

std::size_t LedgerLineDecoder::DecodeLikeLast(std::string_view text) {
  const std::size_t size = matchLast(text);
  likeLast_ = size != std::string_view::npos &&
              (size == text.size() || text[size] == '\n');
  return likeLast_ ? size : std::string_view::npos;
}

std::size_t LedgerLineDecoder::matchLast(std::string_view text) {
  if (!haveLast_) return std::string_view::npos;
  // The record holds the last line's values: the strings stay, and each
  // integer is read anew where the last line had one. Between them, the
  // bytes must be the same, so the plain reader would take the same path.
  // The last line holds no line break, so neither does what matches it.
  const std::string_view last = last_;
  std::size_t from = 0;  // in `last`
  std::size_t at = 0;    // in `text`
  for (const Number& number : numbers_) {
    const std::string_view same = last.substr(from, number.Start - from);
    if (text.substr(at, same.size()) != same) return std::string_view::npos;
    const char* p = text.data() + at + same.size();
    std::int64_t value;
    if (!readPlainInteger(&p, text.data() + text.size(), &value)) {
      return std::string_view::npos;
    }
    storeInteger(kFields[number.Field], value, record_);
    at = static_cast<std::size_t>(p - text.data());
    from = number.End;
  }
  const std::string_view rest = last.substr(from);
  if (text.substr(at, rest.size()) != rest) return std::string_view::npos;
  return at + rest.size();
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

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

#include "tools/lottery_verifier/main/commands.h"
#include "tools/lottery_verifier/main/json_reader.h"

namespace lottery_verifier {
namespace {

// One member of a receipt: its key and the text or integer field it fills.
struct Field {
  std::string_view Key;
  std::string Receipt::*Text = nullptr;
  std::int64_t Receipt::*Integer = nullptr;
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

// Returns the field a decoded key names, or nullptr for a key of no field.
const Field* findField(std::string_view key) {
  for (const Field& field : kFields) {
    if (field.Key == key) return &field;
  }
  const std::optional<std::string> folded = foldKeyToAscii(key);
  if (!folded) return nullptr;
  for (const Field& field : kFields) {
    if (field.Key == *folded) return &field;
  }
  return nullptr;
}

Error fieldMismatch(std::string_view kind, const Field& field) {
  return Error{"cannot decode " + std::string(kind) + " into field " +
               std::string(field.Key) + " of type " +
               (field.Text != nullptr ? "string" : "int64")};
}

// Stores an integer literal in its field; fails when the literal has a
// fraction or exponent or lies outside the signed 64-bit range.
Status decodeInteger(std::string_view literal, const Field& field,
                     Receipt& receipt) {
  std::int64_t value = 0;
  const char* end = literal.data() + literal.size();
  const auto [stop, failure] = std::from_chars(literal.data(), end, value);
  if (failure != std::errc{} || stop != end) {
    return fieldMismatch("number " + std::string(literal), field);
  }
  receipt.*field.Integer = value;
  return Status();
}

// Consumes the next value into its field of `receipt`; returns the type
// mismatch, if any, with the field left as it was.
Status decodeMember(JsonReader& reader, const Field& field, Receipt& receipt) {
  const JsonKind kind = reader.PeekKind();
  if (kind == JsonKind::kString && field.Text != nullptr) {
    receipt.*field.Text = reader.ReadString();
    return Status();
  }
  if (kind == JsonKind::kNumber && field.Integer != nullptr) {
    return decodeInteger(reader.ReadNumber(), field, receipt);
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

}  // namespace

Result<Receipt> decodeReceipt(std::string_view content) {
  if (Status syntax = checkJsonSyntax(content); !syntax) return syntax.error();
  JsonReader reader(content);
  const JsonKind top = reader.PeekKind();
  if (top == JsonKind::kNull) return Receipt{};
  if (top != JsonKind::kObject) {
    return Error{"cannot decode " + std::string(jsonKindName(top)) +
                 " into record Receipt"};
  }
  Receipt receipt;
  Status firstMismatch;
  std::string key;
  reader.EnterObject();
  while (reader.NextMember(&key)) {
    const Field* field = findField(key);
    if (field == nullptr) {
      reader.SkipValue();
      continue;
    }
    Status decoded = decodeMember(reader, *field, receipt);
    if (!decoded && firstMismatch) firstMismatch = std::move(decoded);
  }
  if (!firstMismatch) return firstMismatch.error();
  return receipt;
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
  const std::string& mode = receipt.value().Mode;
  for (const Command& command : commandTable()) {
    if (!command.ReceiptMode.empty() && command.ReceiptMode == mode) {
      command.Run(RunValues{receipt.value(), ""}, RunContext{out, progress});
      return;
    }
  }
  out << "Unknown or missing mode in JSON: " << InputText{mode} << '\n';
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/io/ledger_line_decoder.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "tools/lottery_verifier/io/receipt.h"
#include "tools/lottery_verifier/text/byte_words.h"
#include "tools/lottery_verifier/text/rfc3339.h"

namespace lottery_verifier {
namespace {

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

// Reads the time string at `*at` in the plain form: a quoted run of plain
// string bytes (no escapes) that parseRfc3339 reads, before `end`. Returns
// false, with `*at` as it was, for any other text; else stores its Unix
// seconds in `*value` and moves `*at` past the closing quote.
bool readPlainTime(const char** at, const char* end, std::int64_t* value) {
  const char* p = *at;
  if (p == end || *p != '"') return false;
  const char* const body = ++p;
  p = skipPlainStringBytes(p, end);
  if (p == end || *p != '"') return false;
  Result<std::int64_t> seconds =
      parseRfc3339(std::string_view(body, static_cast<std::size_t>(p - body)));
  if (!seconds) return false;
  *value = seconds.value();
  *at = p + 1;
  return true;
}

// Reads the plain form of decodePlainLedgerRecord, one token at a time;
// each step returns false where the content leaves that form. The position
// is a local pointer, so that the scanning loops keep it in a register.
// When `numbers` is set, the integers and time strings stored in fields
// are listed there in order, by their place in `text`.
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
  // Stores `value` in `field`, read from `start` up to p.
  auto store = [&](const ReceiptField* field, std::int64_t value,
                   const char* start, bool isTimeText) {
    storeInteger(*field, value, record);
    if (numbers != nullptr) {
      numbers->push_back({static_cast<std::size_t>(start - text.data()),
                          static_cast<std::size_t>(p - text.data()),
                          static_cast<std::size_t>(field - kReceiptFields),
                          isTimeText});
    }
  };
  auto takeInteger = [&](const ReceiptField* field) {
    if (field == nullptr) return readPlainInteger(&p, end, nullptr);
    const char* const start = p;
    std::int64_t value;
    if (field->IsText() || !readPlainInteger(&p, end, &value)) return false;
    // The general reader names a value its field cannot take.
    if (field->NonNegative && value < 0) return false;
    store(field, value, start, false);
    return true;
  };
  // Takes a member's value into `field` (none: an unknown key).
  auto takeValue = [&](const ReceiptField* field) {
    if (p == end) return false;
    if (*p == '"') {
      const char* const start = p;
      std::string_view body;
      if (!takeString(&body)) return false;
      if (field == nullptr) return true;
      if (field->LedgerText != nullptr) {
        record.*field->LedgerText = std::string(body);
      } else if (field->Text != nullptr) {
        (record.Draw.*field->Text).assign(body);
      } else if (field->TakesTimeText) {
        Result<std::int64_t> seconds = parseRfc3339(body);
        if (!seconds) return false;
        store(field, seconds.value(), start, true);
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
  record.Time.reset();
  record.Stake.reset();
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
    if (!takeValue(findReceiptField(key, true))) return false;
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
  Result<LedgerRecord> decoded = decodeLedgerRecordByReader(content);
  if (!decoded) return decoded.error();
  *record = std::move(decoded).value();
  return false;
}

}  // namespace

bool decodePlainLedgerRecord(std::string_view content, LedgerRecord* record) {
  return readPlainRecord(content, *record, nullptr);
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
  // integer or time string is read anew where the last line had one, of
  // the same kind. Between them, the bytes must be the same, so the plain
  // reader would take the same path. The last line holds no line break,
  // so neither does what matches it.
  const std::string_view last = last_;
  const char* const end = text.data() + text.size();
  std::size_t from = 0;  // in `last`
  std::size_t at = 0;    // in `text`
  for (const Number& number : numbers_) {
    const std::string_view same = last.substr(from, number.Start - from);
    if (text.substr(at, same.size()) != same) return std::string_view::npos;
    const char* p = text.data() + at + same.size();
    std::int64_t value;
    if (!(number.IsTimeText ? readPlainTime(&p, end, &value)
                            : readPlainInteger(&p, end, &value))) {
      return std::string_view::npos;
    }
    const ReceiptField& field = kReceiptFields[number.Field];
    if (field.NonNegative && value < 0) return std::string_view::npos;
    storeInteger(field, value, record_);
    at = static_cast<std::size_t>(p - text.data());
    from = number.End;
  }
  const std::string_view rest = last.substr(from);
  if (text.substr(at, rest.size()) != rest) return std::string_view::npos;
  return at + rest.size();
}

}  // namespace lottery_verifier

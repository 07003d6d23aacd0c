/*
 * Builds one finding as a line of JSON, and checks at compile time that the table of finding kinds
 * is in the order of the enum. The FindingWriter constructor opens the object and writes the place
 * and the kind's name, each member call writes its key through key() and then its value, and
 * Finish closes the object and the line. The kind's row in the table fixes which members come and
 * in what order, which asserts check along the way. String values go through appendJsonString.
 */
#include "tools/lottery_verifier/audit/findings.h"

#include <cassert>
#include <charconv>

#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {
namespace {

// Each row sits at its kind's place.
constexpr bool tableInOrder() {
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    if (static_cast<std::size_t>(kFindingKindTable[k].Kind) != k) return false;
  }
  return true;
}
static_assert(tableInOrder());
// Ties the count to the enum, so a kind added before kOk without raising the count does not
// compile.
static_assert(static_cast<std::size_t>(FindingKind::kOk) + 1 == kFindingKinds);

template <typename Number>
void appendNumber(Number value, std::string* out) {
  // The longest 64-bit values, signed or unsigned, take 20 characters, so the buffer cannot run
  // out. to_chars writes no terminating zero, hence the append up to its end pointer.
  char digits[24];
  out->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// True for the characters from U+0080 up that could act on a terminal or
// end a line: C1 controls, bidirectional formatting characters, U+2028 and
// U+2029.
bool needsUnicodeEscape(char32_t r) {
  // The first test stands for the C1 controls only because appendJsonString handles bytes below
  // 0x80 before it decodes.
  return r <= 0x9F || r == 0x061C || r == 0x200E || r == 0x200F ||
         (r >= 0x2028 && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

void appendUnicodeEscape(char32_t r, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->append("\\u");
  // Four digits are enough because every character needsUnicodeEscape picks lies below U+10000:
  // U+2028 gives 2, 0, 2, 8.
  for (int shift = 12; shift >= 0; shift -= 4)
    out->push_back(kHex[(r >> shift) & 15]);
}

void appendEscape(unsigned char c, std::string* out) {
  switch (c) {
    case '"':
      out->append("\\\"");
      return;
    case '\\':
      out->append("\\\\");
      return;
    case '\n':
      out->append("\\n");
      return;
    case '\r':
      out->append("\\r");
      return;
    case '\t':
      out->append("\\t");
      return;
    default:
      static constexpr char kHex[] = "0123456789abcdef";
      out->append("\\u00");
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
  }
}

}  // namespace

void appendJsonString(std::string_view text, std::string* out) {
  out->push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // 0x7F is left out here, so DEL is escaped like the other control characters.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out->push_back(static_cast<char>(c));
      ++at;
    } else if (c < 0x80) {
      appendEscape(c, out);
      ++at;
    } else {
      const Utf8Char decoded = decodeUtf8(text.substr(at));
      if (decoded.Size == 0) {
        // Skips just one byte, so decoding resumes at the very next one and a valid character
        // after a bad byte is kept.
        appendUtf8(U'\uFFFD', out);
        ++at;
      } else if (needsUnicodeEscape(decoded.Rune)) {
        appendUnicodeEscape(decoded.Rune, out);
        at += decoded.Size;
      } else {
        out->append(text.substr(at, decoded.Size));
        at += decoded.Size;
      }
    }
  }
  out->push_back('"');
}

FindingWriter::FindingWriter(std::string* out, std::string_view file,
                             std::uint64_t line, FindingKind kind)
    : out_(out), info_(&findingKindInfo(kind)) {
  out_->append("{\"file\":");
  appendJsonString(file, out_);
  out_->append(",\"line\":");
  appendNumber(line, out_);
  out_->append(",\"finding\":");
  appendJsonString(info_->Name, out_);
}

void FindingWriter::key(std::string_view name) {
  // members_ is the index of the member about to be written, so a member skipped, repeated or out
  // of order fails here. The size is tested first to keep the index in range.
  assert(members_ < info_->Members.size() &&
         info_->Members[members_] == name);
  ++members_;
  out_->append(",\"").append(name).append("\":");
}

FindingWriter& FindingWriter::Integer(std::string_view name,
                                      std::int64_t value) {
  key(name);
  appendNumber(value, out_);
  return *this;
}

FindingWriter& FindingWriter::Unsigned(std::string_view name,
                                       std::uint64_t value) {
  key(name);
  appendNumber(value, out_);
  return *this;
}

FindingWriter& FindingWriter::Text(std::string_view name,
                                   std::string_view value) {
  key(name);
  appendJsonString(value, out_);
  return *this;
}

FindingWriter& FindingWriter::Raw(std::string_view name,
                                  std::string_view json) {
  key(name);
  out_->append(json);
  return *this;
}

void FindingWriter::Finish() {
  // A row with fewer members than the array holds ends at its first empty name, so stopping there
  // is complete too.
  assert(members_ == info_->Members.size() ||
         info_->Members[members_].empty());
  out_->append("}\n");
}

}  // namespace lottery_verifier

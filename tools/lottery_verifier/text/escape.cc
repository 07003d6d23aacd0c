#include "tools/lottery_verifier/text/escape.h"

#include <cassert>
#include <cstddef>
#include <iterator>

#include "tools/lottery_verifier/text/printable.h"
#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {
namespace {

// What sets one policy apart from the others.
struct PolicyRules {
  // Written around the text and, with the backslash, escaped inside it;
  // '\0' for none, and then a backslash stands as it is.
  char Quote;
  // The controls among 0x07 to 0x0D written as a backslash and a letter.
  std::string_view NamedControls;
  // Written before the two hex digits of any other byte below 0x20 or 0x7F.
  std::string_view ControlPrefix;
  // True: a byte that does not start valid UTF-8 becomes U+FFFD; false:
  // \xhh.
  bool ReplaceInvalid;
  // Whether a valid character from U+0080 up is written as an escape. The
  // characters a JSON string escapes are all below U+10000, so it never
  // writes \U.
  bool (*EscapesRune)(char32_t rune);
};

bool isC1Control(char32_t r) { return r >= 0x80 && r <= 0x9F; }

bool isBidiFormatting(char32_t r) {
  return r == 0x061C || r == 0x200E || r == 0x200F ||
         (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

bool isNotPrintable(char32_t r) { return !isPrintableRune(r); }

bool actsOnTerminal(char32_t r) {
  return isC1Control(r) || isBidiFormatting(r);
}

bool actsOnTerminalOrEndsLine(char32_t r) {
  return actsOnTerminal(r) || r == 0x2028 || r == 0x2029;
}

// Indexed by EscapePolicy.
constexpr PolicyRules kRules[] = {
    {.Quote = '"',
     .NamedControls = "\a\b\t\n\v\f\r",
     .ControlPrefix = "\\x",
     .ReplaceInvalid = false,
     .EscapesRune = isNotPrintable},
    {.Quote = '\'',
     .NamedControls = "\t\n",
     .ControlPrefix = "\\x",
     .ReplaceInvalid = false,
     .EscapesRune = isNotPrintable},
    {.Quote = '\0',
     .NamedControls = "\t\n\r",
     .ControlPrefix = "\\x",
     .ReplaceInvalid = false,
     .EscapesRune = actsOnTerminal},
    {.Quote = '"',
     .NamedControls = "\t\n\r",
     .ControlPrefix = "\\u00",
     .ReplaceInvalid = true,
     .EscapesRune = actsOnTerminalOrEndsLine},
};
static_assert(std::size(kRules) ==
                  static_cast<std::size_t>(EscapePolicy::kJsonString) + 1,
              "one row of rules per escaping policy");

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kControlLetters[] = "abtnvfr";  // 0x07 .. 0x0D

// Appends `prefix` and the low `digits` hex digits of `value`.
void appendHex(std::string_view prefix, char32_t value, int digits,
               std::string* out) {
  out->append(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

// True when the byte stands for itself: printable ASCII other than the
// quote and, in a quoted form, the backslash.
bool isPlainByte(unsigned char c, const PolicyRules& rules) {
  if (c < 0x20 || c >= 0x7F) return false;
  return rules.Quote == '\0' || (c != rules.Quote && c != '\\');
}

// Appends the escape of an ASCII byte that is not plain.
void appendAsciiEscape(unsigned char c, const PolicyRules& rules,
                       std::string* out) {
  assert(c < 0x80 && !isPlainByte(c, rules));
  if (c >= 0x20 && c < 0x7F) {  // the quote or the backslash
    out->push_back('\\');
    out->push_back(static_cast<char>(c));
  } else if (c >= 0x07 && c <= 0x0D &&
             rules.NamedControls.find(static_cast<char>(c)) !=
                 std::string_view::npos) {
    out->push_back('\\');
    out->push_back(kControlLetters[c - 0x07]);
  } else {
    appendHex(rules.ControlPrefix, c, 2, out);
  }
}

// Appends the character that starts `rest`, or the escape of its first
// byte when that does not start valid UTF-8; returns the bytes used.
// Requires: rest starts with a byte from 0x80 up.
std::size_t appendNonAscii(std::string_view rest, const PolicyRules& rules,
                           std::string* out) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  assert(lead >= 0x80);
  const Utf8Char d = decodeUtf8(rest);
  if (d.Size == 0) {
    if (rules.ReplaceInvalid) {
      appendUtf8(0xFFFD, out);
    } else {
      appendHex("\\x", lead, 2, out);
    }
    return 1;
  }
  if (!rules.EscapesRune(d.Rune)) {
    out->append(rest.substr(0, d.Size));
  } else if (d.Rune <= 0xFFFF) {
    appendHex("\\u", d.Rune, 4, out);
  } else {
    appendHex("\\U", d.Rune, 8, out);
  }
  return d.Size;
}

}  // namespace

void appendEscaped(std::string_view text, EscapePolicy policy,
                   std::string* out) {
  const PolicyRules& rules = kRules[static_cast<std::size_t>(policy)];
  if (rules.Quote != '\0') out->push_back(rules.Quote);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plainEnd = at;
    while (plainEnd < text.size() &&
           isPlainByte(static_cast<unsigned char>(text[plainEnd]), rules)) {
      ++plainEnd;
    }
    out->append(text.substr(at, plainEnd - at));
    at = plainEnd;
    if (at == text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      appendAsciiEscape(c, rules, out);
      ++at;
    } else {
      at += appendNonAscii(text.substr(at), rules, out);
    }
  }
  if (rules.Quote != '\0') out->push_back(rules.Quote);
}

}  // namespace lottery_verifier

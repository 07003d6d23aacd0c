/*
 * Renders text for display with escapes in place of unprintable content: quoteValue in double
 * quotes, terminalSafe without quotes, quoteJsonByte for one byte in single quotes. The first two
 * handle ASCII byte by byte and pass the rest to decodeUtf8, where a Size of 0 means that no
 * character could be decoded and the byte itself is escaped.
 */
#include "tools/lottery_verifier/main/quote.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "tools/lottery_verifier/text/printable.h"
#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Appends `prefix` and the low `digits` hex digits of `value`.
void appendHex(std::string& out, const char* prefix, char32_t value,
               int digits) {
  out += prefix;
  // Goes from the highest digit down: 0x200E with 4 digits gives 200e. Bits above the requested
  // digits are dropped, so callers must choose a width that fits.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += kHexDigits[(value >> shift) & 0xF];
  }
}

// Appends the escape for an ASCII control byte as the double-quoted form
// writes it.
void appendControl(std::string& out, unsigned char c) {
  static constexpr char kNamed[] = "abtnvfr";  // 0x07 .. 0x0D
  if (c >= 0x07 && c <= 0x0D) {
    out += '\\';
    out += kNamed[c - 0x07];
  } else {
    appendHex(out, "\\x", c, 2);
  }
}

}  // namespace

std::string quoteValue(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        appendControl(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const Utf8Char d = decodeUtf8(text.substr(i));
    if (d.Size == 0) {
      appendHex(out, "\\x", c, 2);
      // Moves on by one byte only, so that a valid character right after a bad byte is still
      // decoded.
      ++i;
      continue;
    }
    if (isPrintableRune(d.Rune)) {
      out.append(text.substr(i, d.Size));
    } else if (d.Rune <= 0xFFFF) {
      appendHex(out, "\\u", d.Rune, 4);
    } else {
      appendHex(out, "\\U", d.Rune, 8);
    }
    i += d.Size;
  }
  out += '"';
  return out;
}

namespace {

// These characters change the order in which text is displayed, so a line could read differently
// from its bytes.
bool isBidiFormatting(char32_t r) {
  return r == 0x061C || r == 0x200E || r == 0x200F ||
         (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

}  // namespace

// Quotes and backslashes stay as they are, so a line break and a literal backslash followed by n
// look the same in the result.
std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      appendHex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const Utf8Char d = decodeUtf8(text.substr(i));
    if (d.Size == 0) {
      appendHex(out, "\\x", c, 2);
      ++i;
    } else if (d.Rune <= 0x9F || isBidiFormatting(d.Rune)) {
      appendHex(out, "\\u", d.Rune, 4);
      i += d.Size;
    } else {
      out.append(text.substr(i, d.Size));
      i += d.Size;
    }
  }
  return out;
}

// Takes the byte as a code point, not as a piece of UTF-8: 0xE9 gives é, written as two bytes. A
// carriage return has no short form here and gives \x0d.
std::string quoteJsonByte(unsigned char c) {
  std::string out = "'";
  if (c == '\'' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\t') {
    out += "\\t";
  } else if (c < 0x20 || c == 0x7F) {
    appendHex(out, "\\x", c, 2);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (isPrintableRune(c)) {  // the code point U+0080..U+00FF
    appendUtf8(c, &out);
  } else {
    appendHex(out, "\\u", c, 4);
  }
  out += '\'';
  return out;
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/io/json_string.h"

#include <cassert>
#include <cstdint>
#include <string>

#include "tools/lottery_verifier/io/json_reader.h"
#include "tools/lottery_verifier/text/byte_words.h"
#include "tools/lottery_verifier/text/hex_digit.h"
#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Returns the code unit of the \u escape at s[i], or -1 when none is there.
std::int32_t unicodeEscapeAt(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  std::int32_t unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = hexDigitValue(static_cast<unsigned char>(s[k]));
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Decodes the \u escape at s[i] (and a low surrogate escape that completes
// it) onto `*out`; returns the index after what was used.
std::size_t decodeUnicodeEscape(std::string_view s, std::size_t i,
                                std::string* out) {
  const std::int32_t unit = unicodeEscapeAt(s, i);
  if (unit < 0xD800 || unit > 0xDFFF) {
    appendUtf8(static_cast<char32_t>(unit), out);
    return i + 6;
  }
  const std::int32_t next = unicodeEscapeAt(s, i + 6);
  if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
    appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
    return i + 12;
  }
  appendUtf8(kReplacement, out);
  return i + 6;
}

// Decodes the escape at s[i] onto `*out`; returns the index after it.
std::size_t decodeEscape(std::string_view s, std::size_t i, std::string* out) {
  char plain = s[i + 1];
  switch (plain) {
    case 'u':
      return decodeUnicodeEscape(s, i, out);
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    default:  // '"', '\\' and '/' stand for themselves
      break;
  }
  out->push_back(plain);
  return i + 2;
}

}  // namespace

void appendJsonStringText(std::string_view body, std::string* out) {
  assert(checkJsonSyntax("\"" + std::string(body) + "\""));
  std::size_t i = 0;
  while (i < body.size()) {
    std::size_t plainEnd = i;
    while (body.size() - plainEnd >= 8) {
      const std::uint64_t word = loadWord(body.data() + plainEnd);
      if ((word & kByteHighs) != 0 || hasByte(word, '\\')) break;
      plainEnd += 8;
    }
    while (plainEnd < body.size() && body[plainEnd] != '\\' &&
           static_cast<unsigned char>(body[plainEnd]) < 0x80) {
      ++plainEnd;
    }
    out->append(body, i, plainEnd - i);
    i = plainEnd;
    if (i == body.size()) break;
    if (body[i] == '\\') {
      i = decodeEscape(body, i, out);
    } else if (std::size_t length = decodeUtf8(body.substr(i)).Size) {
      out->append(body, i, length);
      i += length;
    } else {
      appendUtf8(kReplacement, out);
      ++i;
    }
  }
}

}  // namespace lottery_verifier

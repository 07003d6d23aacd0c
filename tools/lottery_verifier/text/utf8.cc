/*
 * Converts between code points and UTF-8 bytes, one character per call and with no state kept. The
 * decoder picks length and second-byte range from the lead byte, so a bad sequence is refused
 * before its value is built.
 */
#include "tools/lottery_verifier/text/utf8.h"

#include <cassert>

namespace lottery_verifier {

Utf8Char decodeUtf8(std::string_view text) {
  assert(!text.empty());
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    // After E0, a second byte below A0 would spell a value under U+0800, which has a shorter form.
    if (lead == 0xE0) low = 0xA0;
    // ED followed by A0 or more would be a surrogate, U+D800 to U+DFFF.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < size) return {};
  // Keeps the payload bits of the lead: 0x7F >> 3 is 0x0F, so E2 gives 2.
  char32_t rune = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool inRange =
        i == 1 ? (byte >= low && byte <= high) : (byte >= 0x80 && byte <= 0xBF);
    if (!inRange) return {};
    rune = (rune << 6) | (byte & 0x3F);
  }
  return {rune, size};
}

void appendUtf8(char32_t rune, std::string* out) {
  assert(rune <= 0x10FFFF);
  if (rune < 0x80) {
    out->push_back(static_cast<char>(rune));
  } else if (rune < 0x800) {
    // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
    out->push_back(static_cast<char>(0xC0 | (rune >> 6)));
    out->push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else if (rune < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (rune >> 12)));
    out->push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (rune >> 18)));
    out->push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  }
}

}  // namespace lottery_verifier

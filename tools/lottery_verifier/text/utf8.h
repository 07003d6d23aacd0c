// Strict UTF-8 decoding and encoding, for messages, receipts and quoting.

#ifndef LOTTERY_VERIFIER_TEXT_UTF8_H_
#define LOTTERY_VERIFIER_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace lottery_verifier {

// One decoded character: its code point and its length in bytes.
struct Utf8Char {
  char32_t Rune = 0;
  std::size_t Size = 0;  // 0: the first byte does not start a valid sequence
};

// Decodes the character at the start of `text`, strictly: overlong forms,
// surrogates, values above U+10FFFF and cut sequences are invalid and give
// Size 0. An ASCII byte is a character of one byte. Requires: !text.empty().
Utf8Char decodeUtf8(std::string_view text);

// Appends the UTF-8 encoding of `rune`. Requires: rune <= U+10FFFF.
void appendUtf8(char32_t rune, std::string* out);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TEXT_UTF8_H_

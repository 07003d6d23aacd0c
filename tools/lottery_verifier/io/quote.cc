/*
 * Escapes text or a single byte for messages by handing it to appendEscaped, each function
 * choosing its own policy.
 */
#include "tools/lottery_verifier/io/quote.h"

#include "tools/lottery_verifier/text/escape.h"
#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {

std::string quoteValue(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendEscaped(text, EscapePolicy::kQuotedValue, &out);
  return out;
}

std::string quoteJsonByte(unsigned char c) {
  std::string character;
  // Byte 0xE9 becomes the two bytes C3 A9, so the escaping meets a whole character instead of
  // broken UTF-8.
  appendUtf8(c, &character);  // the code point of the byte's value
  std::string out;
  appendEscaped(character, EscapePolicy::kQuotedCharacter, &out);
  return out;
}

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(text, EscapePolicy::kTerminal, &out);
  return out;
}

}  // namespace lottery_verifier

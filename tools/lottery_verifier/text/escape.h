// Escaping of text for its readers: one walk over UTF-8 under named
// policies, for quoting a value in a message, showing text on a terminal
// and writing a JSON string.

#ifndef LOTTERY_VERIFIER_TEXT_ESCAPE_H_
#define LOTTERY_VERIFIER_TEXT_ESCAPE_H_

#include <string>
#include <string_view>

namespace lottery_verifier {

// How appendEscaped writes each character: the one description of the
// escaping policies, which the quoting helpers (io/quote.h) and the JSON
// writers name. Hex digits are lower-case. A byte "does not start valid
// UTF-8" as decodeUtf8 (utf8.h) decides (overlong forms, surrogates, values
// above U+10FFFF and cut sequences count as invalid); such a byte is handled
// alone and the walk resumes at the next one. Whatever the policy, the
// written text is valid UTF-8.
enum class EscapePolicy {
  // A value quoted in a message: in double quotes; \" and \\; \a \b \t \n
  // \v \f \r for 0x07 to 0x0D; \xhh for other bytes below 0x20, for 0x7F
  // and for each byte that does not start valid UTF-8. A valid non-ASCII
  // character stands as is when printable (printable.h), otherwise as
  // \uhhhh, or \Uhhhhhhhh above U+FFFF.
  kQuotedValue,
  // A character named in a message: as kQuotedValue, but in single quotes
  // with \' escaped and a double quote bare, and only \t and \n named
  // (other bytes below 0x20 and 0x7F as \xhh).
  kQuotedCharacter,
  // Text shown on a terminal: no quotes; \n, \r and \t; \xhh for other
  // bytes below 0x20, for 0x7F and for each byte that does not start valid
  // UTF-8; \uhhhh for the C1 controls (U+0080 to U+009F) and the
  // bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to
  // U+202E, U+2066 to U+2069). Every other byte stands as it is, so a text
  // that needs none of these is unchanged, and nothing shown can move the
  // cursor, erase, recolour or reorder the lines around it.
  kTerminal,
  // A JSON string that is safe to show anywhere: in double quotes; \" and
  // \\; \n, \r and \t; \u00hh for other bytes below 0x20 and for 0x7F;
  // \uhhhh for the C1 controls, the bidirectional formatting characters
  // (as kTerminal), U+2028 and U+2029; U+FFFD for each byte that does not
  // start valid UTF-8. Every other character stands as it is, so a JSON
  // reader gets back the text itself when it is valid UTF-8.
  kJsonString,
};

// Appends `text` to `*out` as `policy` writes it. The appended text is
// always valid UTF-8.
void appendEscaped(std::string_view text, EscapePolicy policy,
                   std::string* out);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TEXT_ESCAPE_H_

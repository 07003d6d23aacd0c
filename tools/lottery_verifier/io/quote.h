// Quoting of user-supplied text and bytes for messages, so that controls,
// invisible characters and broken UTF-8 show as escapes. Each is a policy
// of the escaping walk in text/escape.h.

#ifndef LOTTERY_VERIFIER_IO_QUOTE_H_
#define LOTTERY_VERIFIER_IO_QUOTE_H_

#include <string>
#include <string_view>

namespace lottery_verifier {

// Returns the text in double quotes with backslash escapes
// (EscapePolicy::kQuotedValue): \" and \\; \a \b \t \n \v \f \r for 0x07 to
// 0x0D; \xhh for other bytes below 0x20, for 0x7F and for each byte that
// does not start valid UTF-8 (overlong forms, surrogates, values above
// U+10FFFF and cut sequences count as invalid, one byte at a time). A valid
// non-ASCII character stands as is when printable, otherwise as \uhhhh, or
// \Uhhhhhhhh above U+FFFF. Hex digits are lower-case. The result is always
// valid UTF-8.
std::string quoteValue(std::string_view text);

// Returns one byte named for a message, in single quotes
// (EscapePolicy::kQuotedCharacter): \' for a single quote, \n and \t, \xhh
// for other bytes below 0x20 and for 0x7F, the byte itself for other
// printable ASCII (a backslash as \\, a double quote bare). A byte from
// 0x80 up stands for the code point of its value: that character in UTF-8
// when printable, otherwise \uhhhh. Hex digits are lower-case.
std::string quoteJsonByte(unsigned char c);

// Returns the text as it may be shown on a terminal (EscapePolicy::
// kTerminal): every byte stays as it is, except that C0 controls show as
// \n, \r, \t or \xhh, DEL as \x7f, C1 controls (U+0080 to U+009F) and the
// bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) as \uhhhh, and each byte that does not start
// valid UTF-8 as \xhh. A text that needs none of these is returned
// unchanged, so nothing it shows can move the cursor, erase, recolour or
// reorder the lines around it.
std::string terminalSafe(std::string_view text);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_QUOTE_H_

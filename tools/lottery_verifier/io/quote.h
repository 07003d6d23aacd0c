// Quoting of user-supplied text and bytes for messages, so that controls,
// invisible characters and broken UTF-8 show as escapes. Each is a policy
// of the escaping walk in text/escape.h.

#ifndef LOTTERY_VERIFIER_IO_QUOTE_H_
#define LOTTERY_VERIFIER_IO_QUOTE_H_

#include <string>
#include <string_view>

namespace lottery_verifier {

// Returns the text in double quotes with backslash escapes, as
// EscapePolicy::kQuotedValue writes it (text/escape.h).
std::string quoteValue(std::string_view text);

// Returns one byte named for a message, in single quotes, as
// EscapePolicy::kQuotedCharacter writes it (text/escape.h); a byte from
// 0x80 up stands for the code point of its value.
std::string quoteJsonByte(unsigned char c);

// Returns the text as it may be shown on a terminal, as
// EscapePolicy::kTerminal writes it (text/escape.h): unchanged when it
// needs no escape.
std::string terminalSafe(std::string_view text);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_QUOTE_H_

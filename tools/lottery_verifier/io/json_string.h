// Decoding of JSON string bodies into text.

#ifndef LOTTERY_VERIFIER_IO_JSON_STRING_H_
#define LOTTERY_VERIFIER_IO_JSON_STRING_H_

#include <string>
#include <string_view>

namespace lottery_verifier {

// Appends the text of a JSON string body (the bytes between its quotes) to
// `*out` with its escapes decoded. A surrogate pair of \u escapes becomes one
// character; a lone surrogate escape and each byte that does not belong to
// valid UTF-8 become U+FFFD. Requires: `body` is the body of a string that
// passed checkJsonSyntax (json_reader.h).
void appendJsonStringText(std::string_view body, std::string* out);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_JSON_STRING_H_

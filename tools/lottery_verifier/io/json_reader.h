// A JSON syntax check and a pull reader over checked content. Neither
// recurses: nesting is tracked with explicit counters, so no input can
// exhaust the call stack.

#ifndef LOTTERY_VERIFIER_IO_JSON_READER_H_
#define LOTTERY_VERIFIER_IO_JSON_READER_H_

#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/json_string.h"

namespace lottery_verifier {

// The deepest nesting of arrays and objects accepted, the outermost counted.
inline constexpr std::size_t kMaxJsonDepth = 10000;

// The message for content that ends before its value is complete.
inline constexpr std::string_view kJsonUnexpectedEnd =
    "unexpected end of JSON input";

// Succeeds when `content` is exactly one well-formed JSON value with
// only blank, tab, line feed and carriage return as white space around and
// between its tokens, nested at most kMaxJsonDepth levels. Bytes from 0x80
// up are accepted inside strings whether or not they form valid UTF-8.
// Otherwise fails with kJsonUnexpectedEnd when the content ends before the
// value is complete (white space alone included), or "invalid character "
// with the first offending byte in quotes, a blank and what was expected
// there ("looking for beginning of value", "after object key", ...).
Status checkJsonSyntax(std::string_view content);

// The kinds of JSON value.
enum class JsonKind { kNull, kBool, kNumber, kString, kArray, kObject };

// Returns the kind's name in messages: null, bool, number, string, array or
// object.
std::string_view jsonKindName(JsonKind kind);

// Reads the values of content that passed checkJsonSyntax in order, one
// call per value or structural step. Calls must follow the content: a Read
// or Skip call requires that PeekKind would return a matching kind.
class JsonReader {
 public:
  // Requires: checkJsonSyntax(content) succeeded. `content` must outlive
  // the reader.
  explicit JsonReader(std::string_view content) : text_(content) {
    assert(checkJsonSyntax(content));
  }

  // Returns the kind of the next value, after skipping white space.
  JsonKind PeekKind();
  // Consumes the next value, which must be a number, and returns its literal
  // as written.
  std::string_view ReadNumber();
  // Consumes the next value, which must be a string, and returns its
  // decoded text (see appendJsonStringText).
  std::string ReadString();
  // Consumes the next value of any kind, nested values included.
  void SkipValue();
  // Consumes the '{' that opens the next value, which must be an object.
  void EnterObject();
  // Inside an object: consumes the next member's key and colon, stores the
  // decoded key in `*key` and returns true; or consumes the closing '}' and
  // returns false. The member's value must be consumed before the next call.
  bool NextMember(std::string* key);
  // Consumes the '[' that opens the next value, which must be an array.
  void EnterArray();
  // Inside an array: returns true when an element follows (consuming the
  // comma before it), or consumes the closing ']' and returns false. The
  // element must be consumed before the next call.
  bool NextElement();

 private:
  void skipSpace();
  std::string_view takeStringBody();

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_JSON_READER_H_

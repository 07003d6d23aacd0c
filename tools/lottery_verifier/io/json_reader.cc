/*
 * Checks JSON syntax one byte at a time, then walks checked text without judging it again. The
 * checker holds a state for the token being read and a stack of the open arrays and objects, and
 * stops at the first byte that does not fit. The reader holds only a position in the text: after
 * entering an object or array, the caller asks for the next member or element until the answer is
 * false, and reads or skips each value in between. The reader indexes the text without bounds
 * checks, so checkJsonSyntax must have accepted that text first.
 */
#include "tools/lottery_verifier/io/json_reader.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/lottery_verifier/io/quote.h"
#include "tools/lottery_verifier/text/byte_words.h"
#include "tools/lottery_verifier/text/hex_digit.h"

namespace lottery_verifier {
namespace {

bool isSpace(unsigned char c) { return isJsonSpace(static_cast<char>(c)); }

bool isDigit(unsigned char c) { return isAsciiDigit(static_cast<char>(c)); }

// What an open array or object expects next.
enum class Frame : unsigned char { kArray, kObjectKey, kObjectValue };

// Where the checker stands within or between tokens. Keys and string values share kString and
// kEndValue; the innermost Frame tells them apart.
enum class State : unsigned char {
  kBeginValueOrEmpty,  // after '['
  kBeginValue,
  kBeginKeyOrEmpty,  // after '{'
  kBeginKey,         // after ',' in an object
  kEndValue,         // a value has just ended
  kEndTop,           // the top-level value is complete
  kString,
  kStringEscape,  // after a backslash
  kStringHex,     // inside the four digits of \u
  kNegative,      // after '-'
  kZero,          // after a leading 0
  kInteger,       // in digits that did not start with 0
  kDot,           // after '.'
  kFraction,      // in digits after '.'
  kExponentMark,  // after 'e' or 'E'
  kExponentSign,  // after the exponent's sign
  kExponent,      // in the exponent's digits
  kLiteral,       // in true, false or null
};

// A byte-at-a-time recogniser of one JSON value. Step() takes the next
// byte and returns false after recording the failure; Finish() judges the
// end of the content.
class SyntaxChecker {
 public:
  // Takes the next piece of the content. What is known of an unfinished token lives in the
  // members, so a token may be split between two calls.
  bool Feed(std::string_view content);
  Status Finish() const;
  const std::optional<Error>& error() const { return error_; }

 private:
  bool step(unsigned char c);
  bool fail(unsigned char c, std::string_view context);
  bool beginValue(unsigned char c);
  bool beginValueOrEmpty(unsigned char c);
  bool beginKeyOrEmpty(unsigned char c);
  bool beginKey(unsigned char c);
  bool open(unsigned char c, Frame frame, State next);
  bool close();
  bool endValue(unsigned char c);
  bool endTop(unsigned char c);
  bool stringByte(unsigned char c);
  bool stringEscape(unsigned char c);
  bool stringHex(unsigned char c);
  bool continueNumber(unsigned char c);
  bool endNumber(unsigned char c);
  bool afterIntegerPart(unsigned char c);
  bool exponentMark(unsigned char c);
  bool literal(unsigned char c);

  // One frame for each open array or object, the innermost last; empty at the top level.
  std::vector<Frame> stack_;
  State state_ = State::kBeginValue;
  std::string_view literal_;  // the literal being read
  // How many bytes of literal_ have matched so far.
  std::size_t literalPos_ = 0;
  int hexLeft_ = 0;
  std::optional<Error> error_;
};

// Returns the first byte from `p` on that ends or interrupts a string's
// plain run: a quote, a backslash or a control byte.
const unsigned char* skipPlainString(const unsigned char* p,
                                     const unsigned char* end) {
  // Eight bytes are passed at once while none of them is special. A word that may hold a special
  // byte is left to the loop below, which finds its exact place and also takes the last bytes when
  // fewer than eight remain.
  while (end - p >= 8) {
    const std::uint64_t word = loadWord(p);
    if (hasByteBelow(word, 0x20) || hasByte(word, '"') || hasByte(word, '\\')) {
      break;
    }
    p += 8;
  }
  while (p != end && *p >= 0x20 && *p != '"' && *p != '\\') ++p;
  return p;
}

bool SyntaxChecker::Feed(std::string_view content) {
  auto p = reinterpret_cast<const unsigned char*>(content.data());
  const unsigned char* end = p + content.size();
  while (p != end) {
    // Inside a string only the bytes that can change the state go through step(). If the piece
    // ends first, the state stays kString for the next call, or for Finish to report.
    if (state_ == State::kString) {
      p = skipPlainString(p, end);
      if (p == end) break;
    }
    if (!step(*p++)) return false;
  }
  return true;
}

Status SyntaxChecker::Finish() const {
  if (error_) return *error_;
  // Comes before the look at the state: in "[1" the number could end here, but the array is still
  // open.
  if (!stack_.empty()) return Error{std::string(kJsonUnexpectedEnd)};
  switch (state_) {
    // A number has no closing byte, so the end of the content may complete it: "1.5" passes, while
    // "1." and "1e" stop in states that still need a digit. Empty content is still in kBeginValue
    // and fails.
    case State::kEndValue:
    case State::kEndTop:
    case State::kZero:
    case State::kInteger:
    case State::kFraction:
    case State::kExponent:
      return Status();
    default:
      return Error{std::string(kJsonUnexpectedEnd)};
  }
}

bool SyntaxChecker::fail(unsigned char c, std::string_view context) {
  error_ = Error{"invalid character " + quoteJsonByte(c) + " " +
                 std::string(context)};
  return false;
}

bool SyntaxChecker::step(unsigned char c) {
  switch (state_) {
    case State::kBeginValueOrEmpty:
      return beginValueOrEmpty(c);
    case State::kBeginValue:
      return beginValue(c);
    case State::kBeginKeyOrEmpty:
      return beginKeyOrEmpty(c);
    case State::kBeginKey:
      return beginKey(c);
    case State::kEndValue:
      return endValue(c);
    case State::kEndTop:
      return endTop(c);
    case State::kString:
      return stringByte(c);
    case State::kStringEscape:
      return stringEscape(c);
    case State::kStringHex:
      return stringHex(c);
    case State::kLiteral:
      return literal(c);
    default:
      // The remaining states are those of numbers. A byte that does not continue the number is
      // judged again as the byte after a value, unless continueNumber has already recorded a
      // failure.
      return continueNumber(c) || (!error_ && endNumber(c));
  }
}

bool SyntaxChecker::beginValue(unsigned char c) {
  if (isSpace(c)) return true;
  switch (c) {
    case '{':
      return open(c, Frame::kObjectKey, State::kBeginKeyOrEmpty);
    case '[':
      return open(c, Frame::kArray, State::kBeginValueOrEmpty);
    case '"':
      state_ = State::kString;
      return true;
    case '-':
      state_ = State::kNegative;
      return true;
    case 't':
      literal_ = "true";
      break;
    case 'f':
      literal_ = "false";
      break;
    case 'n':
      literal_ = "null";
      break;
    default:
      if (!isDigit(c)) return fail(c, "looking for beginning of value");
      // A leading 0 has its own state because no digit may follow it: in "01" the 0 is a complete
      // number and the 1 then fails as a byte after the value.
      state_ = c == '0' ? State::kZero : State::kInteger;
      return true;
  }
  // The first letter has chosen the literal and so has matched already.
  literalPos_ = 1;
  state_ = State::kLiteral;
  return true;
}

bool SyntaxChecker::beginValueOrEmpty(unsigned char c) {
  if (isSpace(c)) return true;
  // A closing bracket is taken here only straight after '['. After a comma the state is
  // kBeginValue, so "[1,]" fails.
  if (c == ']') return close();
  return beginValue(c);
}

bool SyntaxChecker::beginKeyOrEmpty(unsigned char c) {
  if (isSpace(c)) return true;
  // As for arrays, '}' is taken here only straight after '{', so a comma before it fails.
  if (c == '}') return close();
  return beginKey(c);
}

bool SyntaxChecker::beginKey(unsigned char c) {
  if (isSpace(c)) return true;
  if (c != '"') return fail(c, "looking for beginning of object key string");
  state_ = State::kString;
  return true;
}

bool SyntaxChecker::open(unsigned char c, Frame frame, State next) {
  // Tested before the push, so kMaxJsonDepth levels may be open at once and the next one fails;
  // this bounds the stack.
  if (stack_.size() >= kMaxJsonDepth) return fail(c, "exceeded max depth");
  stack_.push_back(frame);
  state_ = next;
  return true;
}

// Requires an open frame of the kind the byte closes, which the callers have established. The
// closed array or object then counts as a value that has just ended in the frame around it.
bool SyntaxChecker::close() {
  stack_.pop_back();
  state_ = State::kEndValue;
  return true;
}

// Lets the innermost frame decide what may follow a value. In {"a":1} the key ends under
// kObjectKey, so ':' is due and the frame turns to kObjectValue; the 1 then ends under that frame,
// where '}' closes the object and ',' would ask for another key.
bool SyntaxChecker::endValue(unsigned char c) {
  // With no frame open, the value that ended was the top-level one, and this byte is already the
  // first after it.
  if (stack_.empty()) {
    state_ = State::kEndTop;
    return endTop(c);
  }
  if (isSpace(c)) return true;
  switch (stack_.back()) {
    case Frame::kObjectKey:
      if (c != ':') return fail(c, "after object key");
      stack_.back() = Frame::kObjectValue;
      state_ = State::kBeginValue;
      return true;
    case Frame::kObjectValue:
      if (c == '}') return close();
      if (c != ',') return fail(c, "after object key:value pair");
      stack_.back() = Frame::kObjectKey;
      state_ = State::kBeginKey;
      return true;
    case Frame::kArray:
      if (c == ']') return close();
      if (c != ',') return fail(c, "after array element");
      state_ = State::kBeginValue;
      return true;
  }
  return true;
}

bool SyntaxChecker::endTop(unsigned char c) {
  return isSpace(c) || fail(c, "after top-level value");
}

// Feed has passed over the plain bytes, so what arrives here is a quote, a backslash or a control
// byte.
bool SyntaxChecker::stringByte(unsigned char c) {
  if (c == '"') {
    state_ = State::kEndValue;
  } else if (c == '\\') {
    state_ = State::kStringEscape;
  } else if (c < 0x20) {
    return fail(c, "in string literal");
  }
  return true;
}

bool SyntaxChecker::stringEscape(unsigned char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      state_ = State::kString;
      return true;
    case 'u':
      state_ = State::kStringHex;
      hexLeft_ = 4;
      return true;
    default:
      return fail(c, "in string escape code");
  }
}

// Checks only that four hexadecimal digits follow; their value is not looked at, so half of a
// surrogate pair passes.
bool SyntaxChecker::stringHex(unsigned char c) {
  if (hexDigitValue(c) < 0)
    return fail(c, "in \\u hexadecimal character escape");
  if (--hexLeft_ == 0) state_ = State::kString;
  return true;
}

// Takes a byte in a number state. Returns true when the byte continues the
// number; returns false with error_ set when the number cannot go on
// without it, and false with no error when the number is complete and the
// byte belongs to what follows.
bool SyntaxChecker::continueNumber(unsigned char c) {
  switch (state_) {
    case State::kNegative:
      if (!isDigit(c)) return fail(c, "in numeric literal");
      state_ = c == '0' ? State::kZero : State::kInteger;
      return true;
    case State::kInteger:
      if (isDigit(c)) return true;
      return afterIntegerPart(c);
    case State::kZero:
      return afterIntegerPart(c);
    case State::kDot:
      if (!isDigit(c)) return fail(c, "after decimal point in numeric literal");
      state_ = State::kFraction;
      return true;
    case State::kFraction:
      // A second '.' is not taken here: in "1.2.3" it ends the number 1.2 and then fails as a byte
      // after the value.
      return isDigit(c) || exponentMark(c);
    default:
      return exponentMark(c);
  }
}

bool SyntaxChecker::afterIntegerPart(unsigned char c) {
  if (c != '.') return exponentMark(c);
  state_ = State::kDot;
  return true;
}

// Handles the exponent states, and 'e' or 'E' after a mantissa.
bool SyntaxChecker::exponentMark(unsigned char c) {
  switch (state_) {
    case State::kExponentMark:
      if (c == '+' || c == '-') {
        state_ = State::kExponentSign;
        return true;
      }
      // The sign may be left out, so a byte that is not one is judged as the first digit: "1e5"
      // and "1e+5" both pass, "1e" followed by anything else fails.
      [[fallthrough]];
    case State::kExponentSign:
      if (!isDigit(c)) return fail(c, "in exponent of numeric literal");
      state_ = State::kExponent;
      return true;
    case State::kExponent:
      return isDigit(c);
    default:
      if (c != 'e' && c != 'E') return false;
      state_ = State::kExponentMark;
      return true;
  }
}

// The byte lies outside the number but must still be judged: in "[12]" the ']' both ends the 12
// and closes the array in one step.
bool SyntaxChecker::endNumber(unsigned char c) {
  state_ = State::kEndValue;
  return endValue(c);
}

bool SyntaxChecker::literal(unsigned char c) {
  const char want = literal_[literalPos_];
  if (c != static_cast<unsigned char>(want)) {
    return fail(c, "in literal " + std::string(literal_) + " (expecting '" +
                       want + "')");
  }
  // The literal ends with its last letter, without looking ahead; in "truex" the x fails as a byte
  // after the value.
  if (++literalPos_ == literal_.size()) state_ = State::kEndValue;
  return true;
}

}  // namespace

Status checkJsonSyntax(std::string_view content) {
  SyntaxChecker checker;
  // Feed returns false only after fail() has set the error, so there is one to read.
  if (!checker.Feed(content)) return *checker.error();
  return checker.Finish();
}

std::string_view jsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::kNull:
      return "null";
    case JsonKind::kBool:
      return "bool";
    case JsonKind::kNumber:
      return "number";
    case JsonKind::kString:
      return "string";
    case JsonKind::kArray:
      return "array";
    case JsonKind::kObject:
      return "object";
  }
  return "value";
}

void JsonReader::skipSpace() {
  while (pos_ < text_.size() &&
         isSpace(static_cast<unsigned char>(text_[pos_])))
    ++pos_;
}

// Moves past white space but not into the value, so the read that follows starts at the same byte.
// Requires a value to be next; in checked text one that matches no case below starts with '-' or a
// digit.
JsonKind JsonReader::PeekKind() {
  skipSpace();
  switch (text_[pos_]) {
    case '{':
      return JsonKind::kObject;
    case '[':
      return JsonKind::kArray;
    case '"':
      return JsonKind::kString;
    case 't':
    case 'f':
      return JsonKind::kBool;
    case 'n':
      return JsonKind::kNull;
    default:
      return JsonKind::kNumber;
  }
}

// Takes the longest run of bytes that numbers are made of, relying on the earlier check for their
// order. The result is a view into the text, not a copy.
std::string_view JsonReader::ReadNumber() {
  skipSpace();
  const std::size_t start = pos_;
  std::size_t at = start;
  while (at < text_.size() &&
         ((text_[at] >= '0' && text_[at] <= '9') || text_[at] == '+' ||
          text_[at] == '-' || text_[at] == '.' || text_[at] == 'e' ||
          text_[at] == 'E')) {
    ++at;
  }
  pos_ = at;
  return text_.substr(start, pos_ - start);
}

// Returns the bytes between the quotes with their escapes still undecoded, and leaves the position
// after the closing quote. Requires the position to be at the opening quote.
std::string_view JsonReader::takeStringBody() {
  const std::size_t start = ++pos_;  // past the opening quote
  const char* const data = text_.data();
  std::size_t at = start;
  // The first quote from `at` on: found again only once an escape passes
  // it, so that a string of many escapes is read in one pass.
  const char* quote = nullptr;
  for (;;) {
    // The checked content closes every string, so a quote follows; a
    // backslash before it escapes the next byte.
    if (quote == nullptr || quote < data + at) {
      quote = static_cast<const char*>(
          std::memchr(data + at, '"', text_.size() - at));
    }
    const char* slash = static_cast<const char*>(std::memchr(
        data + at, '\\', static_cast<std::size_t>(quote - (data + at))));
    if (slash == nullptr) {
      at = static_cast<std::size_t>(quote - data);
      break;
    }
    at = static_cast<std::size_t>(slash - data) + 2;
  }
  pos_ = at + 1;
  return text_.substr(start, at - start);
}

std::string JsonReader::ReadString() {
  skipSpace();
  const std::string_view body = takeStringBody();
  std::string text;
  text.reserve(body.size());
  appendJsonStringText(body, &text);
  return text;
}

// Counts open brackets until the value is complete, without recursion; a scalar at depth 0 ends
// after one round. Requires a value to be next: a closing bracket met first would wrap the depth.
void JsonReader::SkipValue() {
  std::size_t depth = 0;
  do {
    skipSpace();
    switch (text_[pos_]) {
      case '{':
      case '[':
        ++depth;
        ++pos_;
        break;
      case '}':
      case ']':
        --depth;
        ++pos_;
        break;
      case ',':
      case ':':
        ++pos_;
        break;
      case '"':
        // Strings are taken whole, so brackets inside them do not change the depth.
        takeStringBody();
        break;
      default:
        // A number or literal runs to the next white space, comma or closing bracket, or to the
        // end of the text when it is the top-level value.
        pos_ = text_.find_first_of(" \t\r\n,]}", pos_);
        if (pos_ == std::string_view::npos) pos_ = text_.size();
        break;
    }
  } while (depth > 0);
}

// Requires an object to be next, as PeekKind can tell; the byte is passed without a look.
void JsonReader::EnterObject() {
  skipSpace();
  ++pos_;
}

// Moves to the next member and leaves the position after its colon; the caller must read or skip
// the value before calling again. On false the position is past the closing brace.
bool JsonReader::NextMember(std::string* key) {
  skipSpace();
  if (text_[pos_] == '}') {
    ++pos_;
    return false;
  }
  // No record is kept of whether a member came before: a comma is passed if there is one, and the
  // first member has none.
  if (text_[pos_] == ',') {
    ++pos_;
    // takeStringBody does not skip white space itself, so the position must be exactly at the
    // key's quote.
    skipSpace();
  }
  // The key's text is appended, so the name from the call before must go first.
  key->clear();
  appendJsonStringText(takeStringBody(), key);
  skipSpace();
  ++pos_;  // the colon
  return true;
}

void JsonReader::EnterArray() {
  skipSpace();
  ++pos_;
}

// Works as NextMember does, with the same need to read or skip each element between calls. White
// space after the comma may stay, as the methods that read a value skip it themselves.
bool JsonReader::NextElement() {
  skipSpace();
  if (text_[pos_] == ']') {
    ++pos_;
    return false;
  }
  if (text_[pos_] == ',') ++pos_;
  return true;
}

}  // namespace lottery_verifier

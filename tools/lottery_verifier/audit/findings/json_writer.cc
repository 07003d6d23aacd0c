/*
 * Appends JSON to a caller's string piece by piece, placing commas from a small state instead of
 * looking back at the text. Every value and key first goes through separate(), which decides on
 * the comma from the nesting depth, one bit per open container and whether a key was just written.
 * The free functions format strings and doubles, and check text that is to be passed on as a
 * number.
 */
#include "tools/lottery_verifier/audit/findings/json_writer.h"

#include <cassert>
#include <charconv>
#include <cmath>

#include "tools/lottery_verifier/text/escape.h"

namespace lottery_verifier {
namespace {

template <typename Number>
void appendInteger(Number value, std::string* out) {
  char digits[24];
  out->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits at `*at` in `text`; returns how many.
std::size_t skipDigits(std::string_view text, std::size_t* at) {
  const std::size_t from = *at;
  while (*at < text.size() && isDigit(text[*at])) ++*at;
  return *at - from;
}

}  // namespace

void appendJsonString(std::string_view text, std::string* out) {
  appendEscaped(text, EscapePolicy::kJsonString, out);
}

void appendJsonDouble(double value, std::string* out) {
  if (!std::isfinite(value)) {
    out->append("null");
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer is large enough.
  char buffer[32];
  out->append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string formatJsonDouble(double value) {
  std::string text;
  appendJsonDouble(value, &text);
  return text;
}

bool isJsonNumberOrNull(std::string_view json) {
  if (json == "null") return true;
  std::size_t at = 0;
  if (at < json.size() && json[at] == '-') ++at;
  // A leading 0 must stand alone before the fraction or exponent: for "01" the scan stops at 1 and
  // the final length test fails. "-" and ".5" fail for want of a digit.
  if (at < json.size() && json[at] == '0') {
    ++at;
  } else if (skipDigits(json, &at) == 0) {
    return false;
  }
  if (at < json.size() && json[at] == '.') {
    ++at;
    if (skipDigits(json, &at) == 0) return false;
  }
  if (at < json.size() && (json[at] == 'e' || json[at] == 'E')) {
    ++at;
    if (at < json.size() && (json[at] == '+' || json[at] == '-')) ++at;
    if (skipDigits(json, &at) == 0) return false;
  }
  return at == json.size();
}

void JsonWriter::separate() {
  // The comma, if one was due, went before the key, so the value only uses up the flag.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ == 0) return;
  // For two members at depth 1, the first finds bit 0 clear and sets it, and the second finds it
  // set and writes the comma.
  const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
  if ((filled_ & bit) != 0) out_->push_back(',');
  filled_ |= bit;
}

JsonWriter& JsonWriter::begin(char bracket) {
  assert(depth_ < 64);
  // Must run before depth_ grows, because the comma belongs to the enclosing container.
  separate();
  out_->push_back(bracket);
  ++depth_;
  // Clears what an earlier container at this depth left behind; otherwise the second inner array
  // of [[1],[2]] would start with a comma.
  filled_ &= ~(std::uint64_t{1} << (depth_ - 1));
  return *this;
}

JsonWriter& JsonWriter::end(char bracket) {
  // A key still waiting for its value may not be closed over. Only the depth is tracked, so the
  // caller must pair the kinds of bracket.
  assert(depth_ > 0 && !afterKey_);
  --depth_;
  out_->push_back(bracket);
  return *this;
}

JsonWriter& JsonWriter::BeginObject() { return begin('{'); }
JsonWriter& JsonWriter::EndObject() { return end('}'); }
JsonWriter& JsonWriter::BeginArray() { return begin('['); }
JsonWriter& JsonWriter::EndArray() { return end(']'); }

JsonWriter& JsonWriter::Key(std::string_view key) {
  assert(depth_ > 0 && !afterKey_);
  separate();
  out_->push_back('"');
  out_->append(key);
  out_->append("\":");
  // Set after separate(), which would otherwise take the key itself for the awaited value.
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Text(std::string_view value) {
  separate();
  appendJsonString(value, out_);
  return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t value) {
  separate();
  appendInteger(value, out_);
  return *this;
}

JsonWriter& JsonWriter::Unsigned(std::uint64_t value) {
  separate();
  appendInteger(value, out_);
  return *this;
}

JsonWriter& JsonWriter::Double(double value) {
  separate();
  appendJsonDouble(value, out_);
  return *this;
}

JsonWriter& JsonWriter::Null() { return Raw("null"); }

JsonWriter& JsonWriter::Raw(std::string_view json) {
  separate();
  out_->append(json);
  return *this;
}

void JsonWriter::EndLine() {
  // Back at depth 0 no comma is written, so the same writer can go straight on to the next line.
  assert(depth_ == 0 && !afterKey_);
  out_->push_back('\n');
}

std::string* JsonWriter::Value() {
  // Settles the comma and the key's flag beforehand, so the caller must append exactly one value.
  separate();
  return out_;
}

}  // namespace lottery_verifier

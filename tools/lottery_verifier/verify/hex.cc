#include "tools/lottery_verifier/verify/hex.h"

#include <cstdio>
#include <string>

namespace lottery_verifier {
namespace {

// Names a byte as its code point, "U+0067 'g'", with the character shown
// only when that code point is printable.
Error invalidByte(unsigned char byte) {
  char code[8];
  std::snprintf(code, sizeof code, "U+%04X", byte);
  std::string message = std::string("hex decoding: invalid byte: ") + code;
  bool printable =
      (byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte != 0xAD);
  if (printable) {
    message += " '";
    if (byte < 0x80) {
      message += static_cast<char>(byte);
    } else {  // the code point U+00A1..U+00FF in UTF-8
      message += static_cast<char>(0xC0 | (byte >> 6));
      message += static_cast<char>(0x80 | (byte & 0x3F));
    }
    message += "'";
  }
  return Error{message};
}

}  // namespace

int hexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

HexDecoding decodeHex(std::string_view text) {
  HexDecoding out;
  if (text.size() % 2 != 0) {
    out.Failure = Error{"hex string length must be even"};
    return out;
  }
  out.Bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto high = static_cast<unsigned char>(text[i]);
    auto low = static_cast<unsigned char>(text[i + 1]);
    int h = hexDigitValue(high);
    int l = hexDigitValue(low);
    if (h < 0 || l < 0) {
      out.Failure = invalidByte(h < 0 ? high : low);
      return out;
    }
    out.Bytes.push_back(static_cast<std::uint8_t>(h << 4 | l));
  }
  return out;
}

std::string encodeHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace lottery_verifier

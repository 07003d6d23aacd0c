#include "tools/lottery_verifier/verify/hex.h"

#include <cstdio>
#include <string>

#include "tools/lottery_verifier/text/hex_digit.h"
#include "tools/lottery_verifier/text/printable.h"
#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {
namespace {

// Names a byte as its code point, "U+0067 'g'", with the character shown
// only when that code point is printable.
Error invalidByte(unsigned char byte) {
  char code[8];
  std::snprintf(code, sizeof code, "U+%04X", byte);
  std::string message = std::string("hex decoding: invalid byte: ") + code;
  if (isPrintableRune(byte)) {
    message += " '";
    appendUtf8(byte, &message);
    message += "'";
  }
  return Error{message};
}

}  // namespace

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

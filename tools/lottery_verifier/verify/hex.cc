#include "tools/lottery_verifier/verify/hex.h"

#include <array>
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

// Digit values by byte, 0xFF for a byte that is not a digit.
constexpr auto kDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    const int value = hexDigitValue(static_cast<unsigned char>(c));
    values[c] = value < 0 ? 0xFF : static_cast<std::uint8_t>(value);
  }
  return values;
}();

}  // namespace

bool isHex(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  std::uint8_t any = 0;
  for (char c : text) any |= kDigitValues[static_cast<unsigned char>(c)];
  return any <= 0x0F;
}

HexDecoding decodeHex(std::string_view text) {
  HexDecoding out;
  if (text.size() % 2 != 0) {
    out.Failure = Error{"hex string length must be even"};
    return out;
  }
  out.Bytes.resize(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = static_cast<unsigned char>(text[i]);
    const auto low = static_cast<unsigned char>(text[i + 1]);
    const std::uint8_t h = kDigitValues[high];
    const std::uint8_t l = kDigitValues[low];
    if ((h | l) > 0x0F) {
      // The bytes before the failing pair stay decoded.
      out.Bytes.resize(i / 2);
      out.Failure = invalidByte(h > 0x0F ? high : low);
      return out;
    }
    out.Bytes[i / 2] = static_cast<std::uint8_t>(h << 4 | l);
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

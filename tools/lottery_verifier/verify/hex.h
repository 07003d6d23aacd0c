// Hexadecimal decoding of seeds and salts.

#ifndef LOTTERY_VERIFIER_VERIFY_HEX_H_
#define LOTTERY_VERIFIER_VERIFY_HEX_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"

namespace lottery_verifier {

// The outcome of decodeHex: the bytes decoded, and the failure if any.
struct HexDecoding {
  std::vector<std::uint8_t> Bytes;
  std::optional<Error> Failure;
};

// Decodes pairs of hexadecimal digits (0-9, a-f, A-F; no prefix, blank or
// sign), high digit first. An odd length fails first with "hex string length
// must be even" and no bytes. Otherwise decoding stops at the first pair
// holding another byte and fails with "hex decoding: invalid byte: U+XXXX"
// (plus " 'c'" when that byte's code point is printable); Bytes then holds
// the pairs before it. An empty text gives no bytes and no failure.
HexDecoding decodeHex(std::string_view text);

// True when decodeHex(text) succeeds: an even number of hexadecimal digits.
bool isHex(std::string_view text);

// Returns the bytes as lower-case hexadecimal, two digits per byte.
std::string encodeHex(std::span<const std::uint8_t> bytes);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_HEX_H_

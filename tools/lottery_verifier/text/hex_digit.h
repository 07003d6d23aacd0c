// Hexadecimal digits, as seeds, salts and JSON escapes write them.

#ifndef LOTTERY_VERIFIER_TEXT_HEX_DIGIT_H_
#define LOTTERY_VERIFIER_TEXT_HEX_DIGIT_H_

namespace lottery_verifier {

// Returns the value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any
// other byte.
constexpr int hexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TEXT_HEX_DIGIT_H_

/*
 * Pins the bytes and the exact failure texts of the hex decoder, then the lower-case output of the
 * encoder. Failing inputs are checked for their bytes as well as their message, so what is decoded
 * before a failure counts as part of the result.
 */
#include "tools/lottery_verifier/verify/hex.h"

#include <gtest/gtest.h>

namespace lottery_verifier {
namespace {

TEST(DecodeHex, DecodesAndReportsTheFirstBadByte) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> bytes;
    std::string failure;  // empty: none
  };
  // The length is checked before the characters: "zzz" fails for its odd length, not for the z.
  // Whole pairs before the bad byte are kept, so "11zz" leaves 0x11, while "1g" leaves nothing
  // because its pair is incomplete. The message takes the byte's value as a code point, so 0xC3 is
  // shown as U+00C3 and quoted in UTF-8 as C3 83.
  const Case cases[] = {
      {"", {}, ""},
      {"ABCDEF", {0xAB, 0xCD, 0xEF}, ""},
      {"abcdef", {0xAB, 0xCD, 0xEF}, ""},
      {"aBcD09", {0xAB, 0xCD, 0x09}, ""},
      {"abc", {}, "hex string length must be even"},
      {"zzz", {}, "hex string length must be even"},
      {"zz11", {}, "hex decoding: invalid byte: U+007A 'z'"},
      {"11zz", {0x11}, "hex decoding: invalid byte: U+007A 'z'"},
      {"abcdzz00", {0xAB, 0xCD}, "hex decoding: invalid byte: U+007A 'z'"},
      {"1g", {}, "hex decoding: invalid byte: U+0067 'g'"},
      {"0x12", {}, "hex decoding: invalid byte: U+0078 'x'"},
      {" 1", {}, "hex decoding: invalid byte: U+0020 ' '"},
      {"'1", {}, "hex decoding: invalid byte: U+0027 '''"},
      {"\x01"
       "1",
       {},
       "hex decoding: invalid byte: U+0001"},
      {"\x7F"
       "1",
       {},
       "hex decoding: invalid byte: U+007F"},
      // A character outside ASCII is named by its first UTF-8 byte.
      {"\xC3\xA9", {}, "hex decoding: invalid byte: U+00C3 '\xC3\x83'"},
      {"\xE2\x80\x8B"
       "1",
       {},
       "hex decoding: invalid byte: U+00E2 '\xC3\xA2'"},
      {"\xA0"
       "1",
       {},
       "hex decoding: invalid byte: U+00A0"},
      {"\xA1"
       "1",
       {},
       "hex decoding: invalid byte: U+00A1 '\xC2\xA1'"},
      {"\xAD"
       "1",
       {},
       "hex decoding: invalid byte: U+00AD"},
      {"\x85"
       "1",
       {},
       "hex decoding: invalid byte: U+0085"},
      {"\xFF"
       "1",
       {},
       "hex decoding: invalid byte: U+00FF '\xC3\xBF'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HexDecoding got = decodeHex(c.text);
    EXPECT_EQ(got.Bytes, c.bytes);
    // Catches both a missing failure and an unexpected one.
    EXPECT_EQ(got.Failure.has_value(), !c.failure.empty());
    if (got.Failure) {
      EXPECT_EQ(got.Failure->Message, c.failure);
    }
  }
}

TEST(EncodeHex, WritesLowerCase) {
  EXPECT_EQ(encodeHex(decodeHex("00FFaB").Bytes), "00ffab");
  EXPECT_EQ(encodeHex({}), "");
}

}  // namespace
}  // namespace lottery_verifier

#include "tools/lottery_verifier/verify/draw_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lottery_verifier/verify/hex.h"

namespace lottery_verifier {
namespace {

std::vector<std::uint8_t> bytes(std::string_view hex) {
  return decodeHex(hex).Bytes;
}

// The first eight bytes of the MACs of RFC 4231's HMAC-SHA-256 test cases.
TEST(DrawKey, MatchesRfc4231) {
  struct Case {
    std::vector<std::uint8_t> key;
    std::string data;
    std::uint64_t prefix;
  };
  const std::vector<std::uint8_t> longKey(131, 0xAA);  // hashed first
  const Case cases[] = {
      {std::vector<std::uint8_t>(20, 0x0B), "Hi There", 0xb0344c61d8db3853},
      {bytes("4a656665"), "what do ya want for nothing?", 0x5bdcc146bf60754e},
      {std::vector<std::uint8_t>(20, 0xAA), std::string(50, '\xDD'),
       0x773ea91e36800e46},
      {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
       0x60e431591ee0b67f},
      {longKey,
       "This is a test using a larger than block-size key and a larger than "
       "block-size data. The key needs to be hashed before being used by the "
       "HMAC algorithm.",
       0x9b09ffa71b942fcb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(DrawKey(c.key).Prefix(c.data), c.prefix);
  }
}

// Expected numbers computed independently with Python's hmac module:
//   int.from_bytes(hmac.new(key, msg, hashlib.sha256).digest()[:8], "big")
//   % bound
// and the first by `openssl dgst -sha256 -mac HMAC -macopt hexkey:...`.
TEST(DrawValue, MatchesIndependentComputation) {
  const std::vector<std::uint8_t> seed =
      bytes("ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc");
  EXPECT_EQ(drawValue(seed, "draw:issue:1001|user:888|salt:9753ab", 160), 73u);
  EXPECT_EQ(drawValue(seed, "draw:issue:1001|user:888|salt:9753ab",
                      9223372036854775807u),
            5054189597008014346u);
  EXPECT_EQ(drawValue(seed, "shuffle:26|issue:2005", 27), 9u);
  EXPECT_EQ(drawValue({}, "shuffle:1|issue:1", 2), 0u);
  EXPECT_EQ(drawValue(std::vector<std::uint8_t>(100, 0x01),
                      "draw:issue:-5|user:-9223372036854775808|salt:",
                      18446744073709551615u),
            11051839654965296663u);
}

TEST(DrawValue, BoundOneIsAlwaysZero) {
  for (const char* message : {"", "a", "shuffle:0|issue:0"}) {
    EXPECT_EQ(drawValue(bytes("00"), message, 1), 0u);
  }
}

TEST(DrawKey, LongMessagesSpanSeveralBlocks) {
  // A 55-, 56- and 200-byte message cross the one-block padding limit;
  // the digests come from `openssl dgst -sha256 -mac HMAC -macopt key:k`.
  const std::vector<std::uint8_t> key = {'k'};
  EXPECT_EQ(DrawKey(key).Prefix(std::string(55, 'a')), 0x2cc44ce77061ae61u);
  EXPECT_EQ(DrawKey(key).Prefix(std::string(56, 'a')), 0xbc446082d08be8bfu);
  EXPECT_EQ(DrawKey(key).Prefix(std::string(200, 'a')), 0x31a43c4c4524ece5u);
}

}  // namespace
}  // namespace lottery_verifier

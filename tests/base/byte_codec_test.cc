#include "tools/lottery_verifier/base/byte_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace lottery_verifier {
namespace {

TEST(ByteCodec, ReadsWhatItWrote) {
  std::string bytes;
  ByteWriter out(&bytes);
  out.U64(std::numeric_limits<std::uint64_t>::max());
  out.I64(-2);
  out.F64(-0.0);
  out.Bool(true);
  out.Bytes(std::string_view("a\0b", 3));
  out.Fixed(std::array<std::uint8_t, 3>{1, 2, 255});
  out.U64(2);  // a count of two 8-byte items
  out.U64(7);
  out.U64(8);
  // Little-endian words: the first byte of -2 is 0xfe.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[8]), 0xfe);

  ByteReader in(bytes);
  EXPECT_EQ(in.U64("max"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(in.I64("minus two"), -2);
  const double zero = in.F64("negative zero");
  EXPECT_TRUE(zero == 0 && std::signbit(zero));
  EXPECT_TRUE(in.Bool("flag"));
  EXPECT_EQ(in.Bytes("text"), std::string_view("a\0b", 3));
  EXPECT_EQ((in.Fixed<3>("fixed")), (std::array<std::uint8_t, 3>{1, 2, 255}));
  EXPECT_EQ(in.Count("items", 8), 2u);
  EXPECT_EQ(in.U64(), 7u);
  EXPECT_EQ(in.U64(), 8u);
  EXPECT_TRUE(in.Ok());
  EXPECT_TRUE(in.AtEnd());
  EXPECT_TRUE(in.Check(true));
  EXPECT_EQ(in.FailedField(), "");
}

// A reader that fails names the field of its first failure, reads zero
// from then on, and says so through Check.
TEST(ByteCodec, NamesTheFirstBadField) {
  std::string count;
  ByteWriter(&count).U64(3);  // three items of 8 bytes, none there
  std::string longText;
  ByteWriter(&longText).U64(100);  // a text of 100 bytes, none there
  struct Case {
    std::string input;
    std::function<void(ByteReader&)> read;
    std::string want;  // Check(true)'s message
  };
  const Case cases[] = {
      {"", [](ByteReader& in) { in.U64("records"); }, "bad records"},
      {std::string(7, '\0'), [](ByteReader& in) { in.I64("issue"); },
       "bad issue"},
      {std::string(8, '\0'),
       [](ByteReader& in) {
         in.U64("first");
         in.U64("second");
         in.U64("third");  // the second failed first
       },
       "bad second"},
      {count, [](ByteReader& in) { in.Count("items", 8); }, "bad items"},
      {longText, [](ByteReader& in) { in.Bytes("list"); }, "bad list"},
      {"", [](ByteReader& in) { in.Fixed<2>("digest"); }, "bad digest"},
      {std::string(8, '\0'),
       [](ByteReader& in) {
         in.Name("screens");
         in.U64();
         in.U64();  // unnamed: of the field named last
       },
       "bad screens"},
      {std::string(8, '\0'),
       [](ByteReader& in) {
         if (in.U64("place") == 0) in.fail();  // a value not allowed
       },
       "bad place"},
      {"", [](ByteReader& in) { in.fail("pool size"); }, "bad pool size"},
      {"", [](ByteReader& in) { in.U64(); }, "bad field"},
      {std::string(9, '\0'), [](ByteReader& in) { in.U64("word"); },
       "bytes after the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ByteReader in(c.input);
    c.read(in);
    Status status = in.Check(true);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Message, c.want);
    if (!in.Ok()) EXPECT_EQ(in.U64("later"), 0u);
    EXPECT_EQ(in.Check(true).error().Message, c.want);  // the first is kept
  }
}

}  // namespace
}  // namespace lottery_verifier

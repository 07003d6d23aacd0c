#include "tools/lottery_verifier/audit/findings/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

// Commas, colons and brackets of nested objects and arrays, each value
// kind once; the expected text written by hand.
TEST(JsonWriter, WritesNestedValues) {
  std::string out;
  JsonWriter json(&out);
  json.BeginObject()
      .Text("a", "x\"y")
      .Key("b")
      .BeginArray()
      .Integer(-1)
      .Unsigned(18446744073709551615u)
      .BeginObject()
      .EndObject()
      .BeginArray()
      .EndArray()
      .Null()
      .Double(0.1)
      .EndArray()
      .Key("c")
      .BeginObject()
      .Raw("d", "1e+30")
      .Double("e", std::numeric_limits<double>::infinity())
      .EndObject();
  *json.Key("f").Value() += "\"7\"";
  json.EndObject().EndLine();
  EXPECT_EQ(out,
            "{\"a\":\"x\\\"y\",\"b\":[-1,18446744073709551615,{},[],null,0.1],"
            "\"c\":{\"d\":1e+30,\"e\":null},\"f\":\"7\"}\n");
}

// What the string holds may be taken between any two calls: the pieces
// joined are the line written whole.
TEST(JsonWriter, TakenInPieces) {
  auto write = [](bool take) {
    std::string out, joined;
    JsonWriter json(&out);
    auto step = [&] {
      if (!take) return;
      joined += out;
      out.clear();
    };
    json.BeginObject();
    step();
    json.Key("entries");
    step();
    json.BeginArray();
    for (int k = 0; k < 3; ++k) {
      step();
      json.BeginObject().Integer("id", k);
      step();
      json.Unsigned("n", 2).EndObject();
    }
    step();
    json.EndArray().Key("z").Null();
    step();
    json.EndObject().EndLine();
    return joined + out;
  };
  EXPECT_EQ(write(true), write(false));
  EXPECT_EQ(write(false),
            "{\"entries\":[{\"id\":0,\"n\":2},{\"id\":1,\"n\":2},"
            "{\"id\":2,\"n\":2}],\"z\":null}\n");
}

// A double's text reads back as the same double (the C library's strtod)
// and is no longer than printf's %.17g.
TEST(FormatJsonDouble, ShortestThatReadsBack) {
  std::mt19937_64 random(29);
  std::vector<double> values = {0.0,         -0.0,    1.0,     0.1,
                                1e-300,      5e-324,  1e308,   0.001,
                                123456789.0, 2.5e-07, 1.0 / 3, -2.0 / 3};
  for (int k = 0; k < 2000; ++k) {
    double value;
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53));
  }
  for (double value : values) {
    const std::string text = formatJsonDouble(value);
    SCOPED_TRACE(text);
    ASSERT_TRUE(isJsonNumberOrNull(text));
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value);
    // No longer than printf's 17 significant digits, which always read
    // back.
    char full[400];
    std::snprintf(full, sizeof full, "%.17g", value);
    EXPECT_LE(text.size(), std::strlen(full)) << full;
  }
  EXPECT_EQ(formatJsonDouble(std::nan("")), "null");
  EXPECT_EQ(formatJsonDouble(-std::numeric_limits<double>::infinity()), "null");
}

}  // namespace
}  // namespace lottery_verifier

/*
 * Holds the JSON layer to exact results: the syntax check's verdict and message, the text decoded
 * from string bodies, and the reader's path through objects and arrays. The two longer walks and
 * the deepest skip first assert that their content passes the check, so a later failure points at
 * the reader and not at the sample. A walk enters a container, asks for the next member or
 * element, and then reads, skips or enters that value before asking again. Expected messages are
 * compared whole, so a change of wording in the checker has to be matched here.
 */
#include "tools/lottery_verifier/io/json_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace lottery_verifier {
namespace {

using namespace std::literals;

// The message of checkJsonSyntax, or "" when the content is accepted.
std::string syntaxMessage(std::string_view content) {
  Status status = checkJsonSyntax(content);
  // A status converts to true on success, so error() is asked for only when there is an error to
  // hand out.
  return status ? "" : status.error().Message;
}

// Returns `depth` arrays or objects nested in one another around `inner`.
std::string nested(std::size_t depth, bool objects, std::string_view inner) {
  // With objects, nested(2, true, "1") gives {"k":{"k":1}}; with arrays, nested(2, false, "1")
  // gives [[1]]. The inner text adds no level itself unless it holds brackets, which the depth
  // tests use to go one past the limit.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"k\":" : "[";
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
  return text;
}

TEST(CheckJsonSyntax, AcceptsWellFormedValues) {
  // The check judges form and not meaning. The last number is far beyond a double and still
  // passes, and the object that has the key "a" twice passes too, so whoever reads the values must
  // deal with range and duplicates.
  const std::string_view cases[] = {
      "{}",
      "[]",
      " \t\r\n{ } \n",
      "null",
      "true",
      "false",
      "0",
      "-0",
      "7",
      "-12.50e+10",
      "1E-2",
      "0.0",
      "0e5",
      "\"\"",
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\"",
      "\"\\uD800\"",               // lone surrogate escapes are well-formed
      "\"\xff\xfe\xc0\xaf\x7f\"",  // so are raw invalid UTF-8 and DEL
      "[1,[2,{\"a\":[],\"b\":{}}],\"c\",true,false,null,-1.5]",
      "{\"a\":1,\"a\":2}",
      "[1 , 2\t,\r3\n]",
      "123456789012345678901234567890e999999",
  };
  for (std::string_view content : cases) {
    SCOPED_TRACE(content);
    EXPECT_EQ(syntaxMessage(content), "");
  }
}

TEST(CheckJsonSyntax, ReportsTheEndOfInput) {
  // Each case is the beginning of something that more bytes could complete, so no byte is to
  // blame. "1." belongs here because a digit has to follow the point, while "1" alone would be a
  // whole value.
  const std::string_view cases[] = {
      "",      " \t\r\n", "[",         "{",          "[1",        "[1,",
      "[[]",   "{\"a\"",  "{\"a\":",   "{\"a\":1",   "{\"a\":1,", "{\"a\":1 ",
      "\"abc", "\"\\",    "\"\\u12",   "-",          "1.",        "1e",
      "1e+",   "t",       "tr",        "fals",       "{\"a\":nu", "[-",
      "[1.",   "[1.5e-",  "{\"a\":tr", "[\"\\uD83D",
  };
  for (std::string_view content : cases) {
    SCOPED_TRACE(content);
    EXPECT_EQ(syntaxMessage(content), "unexpected end of JSON input");
  }
}

TEST(CheckJsonSyntax, NamesTheOffendingByteAndContext) {
  struct Case {
    // A view with a length, so that the case "\0"sv keeps its zero byte. As a plain literal it
    // would be measured as empty, and the fault would be the end of input instead.
    std::string_view content;
    std::string_view want;
  };
  const Case cases[] = {
      {"x", "invalid character 'x' looking for beginning of value"},
      {"\xEF\xBB\xBF{}",
       "invalid character 'ï' looking for beginning of value"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\\", "invalid character '\\\\' looking for beginning of value"},
      {"\f1", "invalid character '\\x0c' looking for beginning of value"},
      {"\0"sv, "invalid character '\\x00' looking for beginning of value"},
      {"\x7f", "invalid character '\\x7f' looking for beginning of value"},
      {"\xA0{}", "invalid character '\\u00a0' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\":}", "invalid character '}' looking for beginning of value"},
      {"[,1]", "invalid character ',' looking for beginning of value"},
      {"{a:1}",
       "invalid character 'a' looking for beginning of object key string"},
      {"{\"a\":1,}",
       "invalid character '}' looking for beginning of object key string"},
      {"{,}",
       "invalid character ',' looking for beginning of object key string"},
      {"{1:2}",
       "invalid character '1' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\"=1}", "invalid character '=' after object key"},
      {"{\"a\",1}", "invalid character ',' after object key"},
      {"{\"a\":1 \"b\":2}",
       "invalid character '\"' after object key:value pair"},
      {"{\"a\":01}", "invalid character '1' after object key:value pair"},
      {"{\"a\":1]", "invalid character ']' after object key:value pair"},
      {"{\"a\":true false}",
       "invalid character 'f' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1}", "invalid character '}' after array element"},
      {"[01]", "invalid character '1' after array element"},
      {"[\"a\":1]", "invalid character ':' after array element"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"-01", "invalid character '1' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"truex", "invalid character 'x' after top-level value"},
      {"[1]]", "invalid character ']' after top-level value"},
      {"{}{}", "invalid character '{' after top-level value"},
      {"1.5.2", "invalid character '.' after top-level value"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {"[\"\x01\"]", "invalid character '\\x01' in string literal"},
      {"\"\x1f\"", "invalid character '\\x1f' in string literal"},
      {"\"\\x41\"", "invalid character 'x' in string escape code"},
      {"\"\\'\"", "invalid character '\\'' in string escape code"},
      {"\"\\U0041\"", "invalid character 'U' in string escape code"},
      {"\"\\\n\"", "invalid character '\\n' in string escape code"},
      {"\"\\u12G4\"",
       "invalid character 'G' in \\u hexadecimal character escape"},
      {"\"\\u\"", "invalid character '\"' in \\u hexadecimal character escape"},
      {"\"\\uD83D\\u\"",
       "invalid character '\"' in \\u hexadecimal character escape"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"-.5", "invalid character '.' in numeric literal"},
      {"[-]", "invalid character ']' in numeric literal"},
      {"- 1", "invalid character ' ' in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"[1.]", "invalid character ']' after decimal point in numeric literal"},
      {"1. ", "invalid character ' ' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"1e+-2", "invalid character '-' in exponent of numeric literal"},
      {"[1E]", "invalid character ']' in exponent of numeric literal"},
      {"0.5e ", "invalid character ' ' in exponent of numeric literal"},
      {"tx", "invalid character 'x' in literal true (expecting 'r')"},
      {"trx", "invalid character 'x' in literal true (expecting 'u')"},
      {"[trUe]", "invalid character 'U' in literal true (expecting 'u')"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"fx", "invalid character 'x' in literal false (expecting 'a')"},
      {"fax", "invalid character 'x' in literal false (expecting 'l')"},
      {"falx", "invalid character 'x' in literal false (expecting 's')"},
      {"fals ", "invalid character ' ' in literal false (expecting 'e')"},
      {"nx", "invalid character 'x' in literal null (expecting 'u')"},
      {"nux", "invalid character 'x' in literal null (expecting 'l')"},
      {"{\"a\":nul}", "invalid character '}' in literal null (expecting 'l')"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(syntaxMessage(c.content), c.want);
  }
}

// The first fault decides, even when a later byte is also wrong or the
// content ends early.
TEST(CheckJsonSyntax, ReportsOnlyTheFirstFault) {
  EXPECT_EQ(syntaxMessage("[x"),
            "invalid character 'x' looking for beginning of value");
  // The 2 stands where the colon is due. The unquoted x and the missing closing brace come later
  // and leave no trace in the message.
  EXPECT_EQ(syntaxMessage("{\"a\":1,\"b\" 2, x"),
            "invalid character '2' after object key");
  EXPECT_EQ(syntaxMessage("[1,2] ]]]"),
            "invalid character ']' after top-level value");
}

TEST(CheckJsonSyntax, LimitsNestingDepth) {
  for (bool objects : {false, true}) {
    SCOPED_TRACE(objects ? "objects" : "arrays");
    // The quotes are part of the expected message, which names the bracket that opened one level
    // too many.
    const std::string_view opener = objects ? "'{'" : "'['";
    const std::string tooDeep =
        "invalid character "s + std::string(opener) + " exceeded max depth";
    // The limit itself is still allowed: kMaxJsonDepth levels pass and one more fails. The number
    // 1 inside is not a level.
    EXPECT_EQ(syntaxMessage(nested(kMaxJsonDepth, objects, "1")), "");
    EXPECT_EQ(syntaxMessage(nested(kMaxJsonDepth + 1, objects, "1")), tooDeep);
    // A deeper level is refused at once, before the content's end.
    const std::string openers = nested(200000, objects, "");
    // The first half of the text ends before any bracket closes. For objects, 200000 levels take
    // 1200000 bytes, so the half holds 600000 bytes, or 120000 openers of five bytes; for arrays
    // it is exactly the 200000 openers. A check that noticed the depth only at the end would
    // report the end of input here.
    EXPECT_EQ(
        syntaxMessage(std::string_view(openers).substr(0, openers.size() / 2)),
        tooDeep);
  }
  // Mixed nesting counts both kinds.
  const std::size_t half = kMaxJsonDepth / 2;
  // Together the two halves make 2 * half levels. Separate counters for objects and arrays would
  // pass this line too, but not the next one.
  EXPECT_EQ(syntaxMessage(nested(half, true, nested(half, false, "1"))), "");
  // The empty array inside adds one level, which makes 2 * half + 1. That is over the limit only
  // while kMaxJsonDepth is even; with an odd limit this content would just fit and the expectation
  // would have to change.
  EXPECT_EQ(syntaxMessage(nested(half, true, nested(half, false, "[]"))),
            "invalid character '[' exceeded max depth");
}

TEST(AppendJsonStringText, DecodesEscapesAndRepairsText) {
  // The UTF-8 form of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    // What stands between the quotes of a JSON string, without the quotes, and with its escapes
    // still undecoded.
    std::string_view body;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"\\\"\\\\\\/\\b\\f\\n\\r\\t", "\"\\/\b\f\n\r\t"},
      {"\\u0041\\u00e9\\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
      {"a\\u0000b", "a\0b"s},
      {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
      {"\\uDBFF\\uDFFF", "\xF4\x8F\xBF\xBF"},
      {"\\uD800", fffd},
      {"\\uDC00", fffd},
      {"\\uD800x", fffd + "x"},
      {"\\uD800\\n", fffd + "\n"},
      {"\\uD800\\u0041", fffd + "A"},
      {"\\uD800\\uD800\\uDC00", fffd + "\xF0\x90\x80\x80"},
      {"\\uDE00\\uD83D", fffd + fffd},
      {"\xE6\x97\xA5\xD1\x88", "\xE6\x97\xA5\xD1\x88"},
      {"\xF4\x8F\xBF\xBF\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF\xEF\xBF\xBD"},
      {"\xE6\x97\xA5\xD1\x88\xFA", "\xE6\x97\xA5\xD1\x88" + fffd},
      {"\xFF", fffd},
      {"\x81", fffd},
      {"\xE9t\xE9", fffd + "t" + fffd},
      {"\xE0\xFF", fffd + fffd},
      {"\xE0\xA0", fffd + fffd},             // cut sequence
      {"\xED\xA0\x80", fffd + fffd + fffd},  // encoded surrogate
      {"\xC0\xAF", fffd + fffd},             // overlong
      {"\xF0\x80\x80\x80", fffd + fffd + fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF5\x80", fffd + fffd},
      {"\xE2\x82\xAC\\n\xE2\x82", "\xE2\x82\xAC\n" + fffd + fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Text already in the target must survive, since the function appends; with an empty start, an
    // overwrite would go unnoticed.
    std::string got = "pre:";
    appendJsonStringText(c.body, &got);
    EXPECT_EQ(got, "pre:" + c.want);
  }
}

// Plain runs are scanned eight bytes at a time: an escape, a quote, a
// control byte or a byte from 0x80 must be found at every offset.
TEST(JsonStrings, SpecialBytesAtEveryOffsetOfAWord) {
  // Counted from the start of the run, offsets 0 to 17 cover every place in two eight-byte words
  // and the first places of a third, so both the word steps and the bytes left over at the end get
  // their turn.
  for (std::size_t at = 0; at <= 17; ++at) {
    SCOPED_TRACE(at);
    // The two runs add up to 17 letters at each step. The subtraction is unsigned and cannot wrap,
    // because the loop stops at 17.
    const std::string before(at, 'a'), after(17 - at, 'b');
    std::string text;
    appendJsonStringText(before + "\\n" + after, &text);
    EXPECT_EQ(text, before + "\n" + after);
    // Appending is the function's way, so the result of the first part has to go before the
    // second.
    text.clear();
    // The valid two-byte character must be copied as it is, although it starts with a byte from
    // 0x80, and the 0xFF right behind it must still be replaced.
    appendJsonStringText(before + "\xC3\xA9\xFF" + after, &text);
    EXPECT_EQ(text, before + "\xC3\xA9\xEF\xBF\xBD" + after);
    EXPECT_EQ(syntaxMessage("\"" + before + "\x01" + after + "\""),
              "invalid character '\\x01' in string literal");
    // The closing quotes fall at offset `at` in the first string and 17 - at in the second, so the
    // end of a string is looked for at every offset too, including strings with nothing in them.
    EXPECT_EQ(syntaxMessage("[\"" + before + "\",\"" + after + "\"]"), "");
    // An escaped quote inside a key must not end it. If it did, the key would be cut short and the
    // read of "x" below would start in the wrong place.
    const std::string object = "{\"" + before + "\\\"" + after + "\":\"x\"}";
    JsonReader reader(object);
    reader.EnterObject();
    std::string key;
    ASSERT_TRUE(reader.NextMember(&key));
    EXPECT_EQ(key, before + "\"" + after);
    EXPECT_EQ(reader.ReadString(), "x");
  }
}

TEST(JsonReader, WalksAnObjectMemberByMember) {
  // The sample puts blanks around colons and commas in varying ways, an escape into a key, and
  // brackets and quotes into strings, where they must not count as structure.
  const std::string_view content =
      " { \"n\" : -1.5e3 , \"s\\u0041\":\"a\\\"]}\" ,\"skip\": [1, {\"x\": "
      "\"}]\\\\\"}, [[]], true], \"z\":null, \"t\":true ,\"o\":{}}  ";
  ASSERT_EQ(syntaxMessage(content), "");
  JsonReader reader(content);
  // Peeking leaves the value in place: the same object is entered right after, and further down
  // values are read after a peek as well.
  ASSERT_EQ(reader.PeekKind(), JsonKind::kObject);
  reader.EnterObject();
  std::string key;

  ASSERT_TRUE(reader.NextMember(&key));
  EXPECT_EQ(key, "n");
  ASSERT_EQ(reader.PeekKind(), JsonKind::kNumber);
  // A number comes back as its own text, not converted, so the caller decides on type and range.
  EXPECT_EQ(reader.ReadNumber(), "-1.5e3");

  ASSERT_TRUE(reader.NextMember(&key));
  EXPECT_EQ(key, "sA");
  ASSERT_EQ(reader.PeekKind(), JsonKind::kString);
  EXPECT_EQ(reader.ReadString(), "a\"]}");

  ASSERT_TRUE(reader.NextMember(&key));
  EXPECT_EQ(key, "skip");
  EXPECT_EQ(reader.PeekKind(), JsonKind::kArray);
  reader.SkipValue();

  const std::pair<std::string_view, JsonKind> rest[] = {
      {"z", JsonKind::kNull}, {"t", JsonKind::kBool}, {"o", JsonKind::kObject}};
  for (const auto& [wantKey, wantKind] : rest) {
    ASSERT_TRUE(reader.NextMember(&key));
    EXPECT_EQ(key, wantKey);
    EXPECT_EQ(reader.PeekKind(), wantKind);
    reader.SkipValue();
  }
  // The closing brace ends the walk with false, and the blanks behind it do not matter.
  EXPECT_FALSE(reader.NextMember(&key));
}

TEST(JsonReader, WalksAnArrayElementByElement) {
  const std::string_view content =
      " [ 1 , \"a,]\" ,[2, 3] , {\"k\": [ ]} ,[] ] ";
  ASSERT_EQ(syntaxMessage(content), "");
  JsonReader reader(content);
  ASSERT_EQ(reader.PeekKind(), JsonKind::kArray);
  reader.EnterArray();
  ASSERT_TRUE(reader.NextElement());
  EXPECT_EQ(reader.ReadNumber(), "1");
  ASSERT_TRUE(reader.NextElement());
  EXPECT_EQ(reader.ReadString(), "a,]");
  ASSERT_TRUE(reader.NextElement());
  ASSERT_EQ(reader.PeekKind(), JsonKind::kArray);
  reader.EnterArray();
  for (std::string_view want : {"2", "3"}) {
    ASSERT_TRUE(reader.NextElement());
    EXPECT_EQ(reader.ReadNumber(), want);
  }
  // The false that ends the inner array also steps past its bracket. There is no call for leaving
  // a container; the next NextElement goes on with the outer array.
  EXPECT_FALSE(reader.NextElement());
  ASSERT_TRUE(reader.NextElement());
  EXPECT_EQ(reader.PeekKind(), JsonKind::kObject);
  reader.SkipValue();
  ASSERT_TRUE(reader.NextElement());
  reader.EnterArray();
  // The first false ends the empty inner array, the second the outer one. A caller that stopped
  // asking before the first false would still be inside the inner array.
  EXPECT_FALSE(reader.NextElement());
  EXPECT_FALSE(reader.NextElement());

  JsonReader empty("[]");
  empty.EnterArray();
  EXPECT_FALSE(empty.NextElement());
}

TEST(JsonReader, SkipsTheDeepestNesting) {
  for (bool objects : {false, true}) {
    SCOPED_TRACE(objects ? "objects" : "arrays");
    // The outer object is one level and the nested part kMaxJsonDepth - 1, so the whole sits
    // exactly at the limit. The innermost value is a string of closing brackets, which a skip that
    // merely counted brackets would get wrong.
    const std::string content =
        "{\"deep\":" + nested(kMaxJsonDepth - 1, objects, "\"]}\"") +
        ",\"after\":7}";
    ASSERT_EQ(syntaxMessage(content), "");
    JsonReader reader(content);
    reader.EnterObject();
    std::string key;
    ASSERT_TRUE(reader.NextMember(&key));
    // Skips all kMaxJsonDepth - 1 levels in one call; reading "after" next proves that it stopped
    // at the right closing bracket.
    reader.SkipValue();
    ASSERT_TRUE(reader.NextMember(&key));
    EXPECT_EQ(key, "after");
    EXPECT_EQ(reader.ReadNumber(), "7");
    EXPECT_FALSE(reader.NextMember(&key));
  }
}

}  // namespace
}  // namespace lottery_verifier

#include "tools/lottery_verifier/audit/findings/findings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/lottery_verifier/io/json_reader.h"
#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {
namespace {

// The characters a string in the findings never carries raw: C0 controls,
// DEL, C1 controls, the bidirectional formatting characters, U+2028 and
// U+2029 (listed from the rule, not from the code under test).
bool mustBeEscaped(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r <= 0x9F) || r == 0x061C || r == 0x200E ||
         r == 0x200F || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2066 && r <= 0x2069) || r == 0x2028 || r == 0x2029;
}

std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonString(text, &out);
  return out;
}

// Expected forms written by hand from the rule: the short escapes \" \\ \n
// \r \t, \u with four lower-case hex digits for the characters of
// mustBeEscaped, U+FFFD for each byte that does not start valid UTF-8
// (decoding resumes at the next byte), every other character as it is.
TEST(AppendJsonString, EscapesWhatCouldActOnATerminal) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain ~ text", R"("plain ~ text")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\0\x01\x08\x0b\x0c\x1b[2J\x1f", 10),
       R"("\u0000\u0001\u0008\u000b\u000c\u001b[2J\u001f")"},
      {"\x7f", R"("\u007f")"},
      {"\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", R"("\u0080\u0085\u009b\u009f")"},
      {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", R"("\u061c\u200e\u200f")"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
       R"("\u202a\u202b\u202c\u202d\u202e")"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
       R"("\u2066\u2067\u2068\u2069")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      // Neighbours of the escaped ranges, and other invisible characters
      // the rule leaves alone, stand as they are.
      {"\xc2\xa0\xd8\x9b\xe2\x80\x8b\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf"
       "\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbf",
       "\"\xc2\xa0\xd8\x9b\xe2\x80\x8b\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf"
       "\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbf\""},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \xef\xbf\xbd",
       "\"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      // Bytes that are not UTF-8.
      {"a\xffz", "\"a" + fffd + "z\""},
      {"\xc2", "\"" + fffd + "\""},             // cut at the end
      {"\xe2\x80", "\"" + fffd + fffd + "\""},  // the start of U+2028, cut
      {"\xc0\x80", "\"" + fffd + fffd + "\""},  // overlong NUL
      {"\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\""},  // U+D800
      {"\xc2\xc2\x85", "\"" + fffd + "\\u0085\""},         // resumes at U+0085
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(jsonString(c.text), c.want);
  }
}

// Every character, between two others, reads back unchanged through a JSON
// reader, and no character of mustBeEscaped is left in the output.
TEST(AppendJsonString, EveryCharacterReadsBackAndNoneActsOnATerminal) {
  for (char32_t rune = 0; rune <= 0x10FFFF; ++rune) {
    if (rune >= 0xD800 && rune <= 0xDFFF) continue;
    std::string text = "a";
    appendUtf8(rune, &text);
    text += "z";
    const std::string json = jsonString(text);
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(rune));
    SCOPED_TRACE(name);
    ASSERT_TRUE(checkJsonSyntax(json).has_value());
    EXPECT_EQ(JsonReader(json).ReadString(), text);
    for (std::size_t at = 0; at < json.size();) {
      const Utf8Char c = decodeUtf8(std::string_view(json).substr(at));
      ASSERT_NE(c.Size, 0u) << "not UTF-8 at byte " << at;
      ASSERT_FALSE(mustBeEscaped(c.Rune)) << "raw in " << json;
      at += c.Size;
    }
  }
}

// A byte that does not start valid UTF-8 reads back as U+FFFD.
TEST(AppendJsonString, BrokenBytesReadBackAsReplacement) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    SCOPED_TRACE(b);
    const std::string json = jsonString(std::string(1, static_cast<char>(b)));
    ASSERT_TRUE(checkJsonSyntax(json).has_value());
    EXPECT_EQ(JsonReader(json).ReadString(), "\xef\xbf\xbd");
  }
}

}  // namespace
}  // namespace lottery_verifier

#include "tools/lottery_verifier/io/quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/text/printable.h"

namespace lottery_verifier {
namespace {

// Categories below are from UnicodeData.txt of Unicode 15.0.0.
TEST(IsPrintableRune, MatchesUnicodeCategories) {
  struct Case {
    char32_t rune;
    bool want;
  };
  const Case cases[] = {
      {0x0000, false},    // Cc
      {0x001F, false},    // Cc
      {0x0020, true},     // Zs, the one blank that counts
      {0x007E, true},     // Sm, last printable ASCII
      {0x007F, false},    // Cc
      {0x0085, false},    // Cc
      {0x00A0, false},    // Zs
      {0x00A1, true},     // Po
      {0x00AC, true},     // Sm
      {0x00AD, false},    // Cf soft hyphen
      {0x00AE, true},     // So
      {0x00E9, true},     // Ll
      {0x0300, true},     // Mn
      {0x0377, true},     // Ll
      {0x0378, false},    // unassigned
      {0x0CF3, true},     // Mc, new in 15.0
      {0x1680, false},    // Zs
      {0x200B, false},    // Cf
      {0x2028, false},    // Zl
      {0x3000, false},    // Zs
      {0x3400, true},     // Lo, first of a First/Last range
      {0x4DBF, true},     // Lo, last of that range
      {0xAC00, true},     // Lo, Hangul syllables range
      {0xD7A3, true},     // Lo, end of that range
      {0xD7A4, false},    // unassigned
      {0xD800, false},    // Cs
      {0xDFFF, false},    // Cs
      {0xE000, false},    // Co
      {0xFEFF, false},    // Cf
      {0xFFFD, true},     // So
      {0xFFFE, false},    // noncharacter
      {0x1F600, true},    // So emoji
      {0x1F6DC, true},    // So, new in 15.0
      {0x31350, true},    // Lo, range new in 15.0
      {0x323AF, true},    // Lo, its last
      {0x323B0, false},   // unassigned
      {0xE0001, false},   // Cf
      {0xE0100, true},    // Mn
      {0xE01EF, true},    // Mn, last printable code point
      {0xE01F0, false},   // unassigned
      {0x10FFFD, false},  // Co
      {0x10FFFF, false},  // noncharacter
      {0x110000, false},  // beyond Unicode
      {0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c.rune));
    SCOPED_TRACE(name);
    EXPECT_EQ(isPrintableRune(c.rune), c.want);
  }
}

TEST(QuoteValue, EscapesAsciiAndNonPrintable) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"abc 123", R"("abc 123")"},
      {" !~", R"(" !~")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"'", R"("'")"},
      {std::string("\0", 1), R"("\x00")"},
      {"\x01\x06", R"("\x01\x06")"},
      {"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
      {"\x0e\x1b\x1f", R"("\x0e\x1b\x1f")"},
      {"\x7f", R"("\x7f")"},
      // Valid non-ASCII: printable stands, others escape.
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},            // é
      {"\xe4\xb8\xad", "\"\xe4\xb8\xad\""},          // 中
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // U+FFFD
      {"\xc2\x85", R"("\u0085")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xef\xbf\xbf", R"("\uffff")"},
      {"\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\""},  // U+10000, Lo
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      {"a\xc2\xa0z", R"("a\u00a0z")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(quoteValue(c.text), c.want);
  }
}

// Each byte that does not start a valid sequence is escaped alone and
// decoding resumes at the next byte.
TEST(QuoteValue, EscapesInvalidUtf8ByteByByte) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"\x80", R"("\x80")"},  // lone continuation
      {"a\xbfz", R"("a\xbfz")"},
      {"\xc3", R"("\xc3")"},                           // cut at the end
      {"\xc3z", R"("\xc3z")"},                         // cut by ASCII
      {"\xe2\x82", R"("\xe2\x82")"},                   // three-byte form cut
      {"\xf0\x9f\x98", R"("\xf0\x9f\x98")"},           // four-byte form cut
      {"\xe2\x82\xc3\xa9", "\"\\xe2\\x82\xc3\xa9\""},  // resumes at é
      {"\xc0\x80", R"("\xc0\x80")"},                   // overlong NUL
      {"\xc1\xbf", R"("\xc1\xbf")"},                   // overlong DEL
      {"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},           // overlong '/'
      {"\xf0\x80\x80\xaf", R"("\xf0\x80\x80\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // U+D800
      {"\xed\xbf\xbf", R"("\xed\xbf\xbf")"},          // U+DFFF
      {"\xed\x9f\xbf", R"("\ud7ff")"},                // U+D7FF is valid
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // U+110000
      {"\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
      {"\xf8\xfc\xfe\xff", R"("\xf8\xfc\xfe\xff")"},
      {"\xc3\xa9\xa9", "\"\xc3\xa9\\xa9\""},  // extra continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(quoteValue(c.text), c.want);
  }
}

// A view that ends inside a character must not be read past its end, even
// when the bytes after it would complete the character.
TEST(QuoteValue, StopsAtTheEndOfTheView) {
  const std::string text = "\xc3\xa9\xe2\x82\xac";  // é€
  EXPECT_EQ(quoteValue(std::string_view(text).substr(0, 1)), R"("\xc3")");
  EXPECT_EQ(quoteValue(std::string_view(text).substr(0, 4)),
            "\"\xc3\xa9\\xe2\\x82\"");
}

TEST(QuoteJsonByte, NamesEachByte) {
  struct Case {
    unsigned char byte;
    std::string want;
  };
  const Case cases[] = {
      {'a', "'a'"},          {' ', "' '"},          {'~', "'~'"},
      {'}', "'}'"},          {'\'', R"('\'')"},     {'"', R"('"')"},
      {'\\', R"('\\')"},     {'\n', R"('\n')"},     {'\t', R"('\t')"},
      {'\r', R"('\x0d')"},   {0x00, R"('\x00')"},   {0x07, R"('\x07')"},
      {0x1f, R"('\x1f')"},   {0x7f, R"('\x7f')"},   {0x80, R"('\u0080')"},
      {0x85, R"('\u0085')"}, {0x9f, R"('\u009f')"}, {0xa0, R"('\u00a0')"},
      {0xa1, "'\xc2\xa1'"},                         // ¡
      {0xad, R"('\u00ad')"}, {0xbb, "'\xc2\xbb'"},  // »
      {0xef, "'\xc3\xaf'"},  // ï, the first byte of a byte-order mark
      {0xff, "'\xc3\xbf'"},  // ÿ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(quoteJsonByte(c.byte), c.want);
  }
}

// Every byte from 0x80 up names its own code point, so the result is valid
// UTF-8 whatever the input; the printable ones are U+00A1..U+00FF less
// U+00AD.
TEST(QuoteJsonByte, HighBytesFollowPrintability) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    SCOPED_TRACE(b);
    const std::string got = quoteJsonByte(static_cast<unsigned char>(b));
    const bool printable = b >= 0xA1 && b != 0xAD;
    EXPECT_EQ(got.size(), printable ? 4u : 8u);
    EXPECT_EQ(isPrintableRune(static_cast<char32_t>(b)), printable);
  }
}

TEST(TerminalSafe, EscapesWhatCouldRepaintTheTerminal) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain \"text\" \\ with 'quotes'", "plain \"text\" \\ with 'quotes'"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("\0\x01\x1b[8m\x7f", 7), "\\x00\\x01\\x1b[8m\\x7f"},
      {"\xc2\x80 \xc2\x85 \xc2\x9f \xc2\xa0",
       "\\u0080 \\u0085 \\u009f \xc2\xa0"},
      {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", "\\u061c\\u200e\\u200f"},
      {"\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9",
       "\\u202a\\u202e\\u2066\\u2069"},
      {"\xe2\x80\x8b\xe2\x81\xaa",
       "\xe2\x80\x8b\xe2\x81\xaa"},  // not formatting
      {"\xff\xc0\xaf\xed\xa0\x80", "\\xff\\xc0\\xaf\\xed\\xa0\\x80"},
      {"\xe2\x82", "\\xe2\\x82"},  // a cut sequence
      {"Gold \xe2\x98\x85 \xf0\x9f\x8e\x81",
       "Gold \xe2\x98\x85 \xf0\x9f\x8e\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(terminalSafe(c.text), c.want);
  }
}

}  // namespace
}  // namespace lottery_verifier

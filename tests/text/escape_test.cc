#include "tools/lottery_verifier/text/escape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/lottery_verifier/text/utf8.h"

namespace lottery_verifier {
namespace {

// The characters no policy leaves raw: C0 controls, DEL, C1 controls and
// the bidirectional formatting characters (listed from the terminal rule,
// not from the code under test).
bool actsOnTerminal(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r <= 0x9F) || r == 0x061C || r == 0x200E ||
         r == 0x200F || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2066 && r <= 0x2069);
}

// Succeeds when `escaped` is valid UTF-8 holding none of actsOnTerminal.
testing::AssertionResult isSafeUtf8(std::string_view escaped) {
  for (std::size_t at = 0; at < escaped.size();) {
    const Utf8Char c = decodeUtf8(escaped.substr(at));
    if (c.Size == 0) {
      return testing::AssertionFailure() << "not UTF-8 at byte " << at;
    }
    if (actsOnTerminal(c.Rune)) {
      return testing::AssertionFailure() << "raw at byte " << at;
    }
    at += c.Size;
  }
  return testing::AssertionSuccess();
}

// The walk's shared promise, under every policy: whatever the input, every
// character and every broken byte, the output is valid UTF-8 and nothing
// in it can act on a terminal. (The exact forms of each policy are tested
// through its public name: quote_test.cc, findings_test.cc.)
TEST(AppendEscaped, EveryPolicyGivesSafeUtf8) {
  const EscapePolicy policies[] = {
      EscapePolicy::kQuotedValue, EscapePolicy::kQuotedCharacter,
      EscapePolicy::kTerminal, EscapePolicy::kJsonString};
  const auto check = [&](const std::string& text) {
    for (EscapePolicy policy : policies) {
      std::string out;
      appendEscaped(text, policy, &out);
      EXPECT_TRUE(isSafeUtf8(out))
          << "policy " << static_cast<int>(policy) << ", output " << out;
    }
  };
  for (char32_t rune = 0; rune <= 0x10FFFF && !HasFailure(); ++rune) {
    if (rune >= 0xD800 && rune <= 0xDFFF) continue;
    std::string text = "a";
    appendUtf8(rune, &text);
    text += 'z';
    check(text);
  }
  for (int b = 0x80; b <= 0xFF && !HasFailure(); ++b) {
    std::string text = "a";
    text += static_cast<char>(b);
    text += 'z';
    check(text);
  }
}

}  // namespace
}  // namespace lottery_verifier

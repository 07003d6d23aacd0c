/*
 * Checks how receipts and ledger lines are decoded from JSON and what the verify-file command
 * prints for them. Most tests are tables whose content goes through a decoder, after which the
 * record or the exact message is compared. Ledger lines can also be read by a shortcut for plain
 * lines and by a decoder that remembers the line before; both are held to the results of the
 * general reader. The command tests capture the text of runVerifyFile and compare it with the
 * report that runIchiban or runUnlimited prints for the same values, or with fixed error text.
 * File tests that need a special file make it at a path of their own and remove it afterwards.
 */
#include "tools/lottery_verifier/io/receipt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "tools/lottery_verifier/io/json_reader.h"
#include "tools/lottery_verifier/io/ledger_line_decoder.h"
#include "tools/lottery_verifier/verifier/commands.h"
#include "tools/lottery_verifier/verifier/report.h"

namespace lottery_verifier {

// GoogleTest finds this by argument-dependent lookup when a comparison of receipts fails, so it
// has to stay in Receipt's own namespace; inside the unnamed namespace below it would not be
// found.
void PrintTo(const Receipt& r, std::ostream* os) {
  *os << "{Mode=\"" << r.Mode << "\" Seed=\"" << r.Seed
      << "\" IssueID=" << r.IssueID << " UserID=" << r.UserID << " Salt=\""
      << r.Salt << "\" Weights=\"" << r.Weights
      << "\" SlotIndex=" << r.SlotIndex << " Rewards=\"" << r.Rewards << "\"}";
}

namespace {

using namespace std::literals;

// The build has to define LV_SOURCE_DIR as a string, because the example and test receipts are
// opened by paths built from it.
const std::string kSourceDir = LV_SOURCE_DIR;
const std::string kReceipts = kSourceDir + "/tests/testdata/receipts/";
const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
// U+FFFD in UTF-8, the character that decoding puts in place of text that is not valid.
const std::string kFffd = "\xEF\xBF\xBD";

// What decodeReceipt gives, as a Receipt or a message.
struct Decoded {
  // Stays a default Receipt when decoding fails.
  Receipt Value;
  // Empty on success, so the tables can use an empty message to mean that decoding worked.
  std::string Message;
};

Decoded decode(std::string_view content) {
  Result<Receipt> result = decodeReceipt(content);
  if (!result) return {{}, result.error().Message};
  return {result.value(), ""};
}

TEST(DecodeReceipt, FillsFieldsMemberByMember) {
  struct Case {
    std::string content;
    Receipt want;
  };
  // The values in want stand in the order mode, seed, issue_id, user_id, salt, weights,
  // slot_index, rewards. A member that is absent or null leaves its field empty or zero, so a
  // top-level null and {} both give a default record. In the last rows a surrogate pair joins into
  // one character while a lone surrogate becomes U+FFFD. Bad bytes are replaced one for one: FF
  // gives one U+FFFD, and the cut sequence E0 80 gives two.
  const Case cases[] = {
      {R"({"mode":"ichiban","seed":"ab","issue_id":2005,"slot_index":10,
           "rewards":"101:2,102:5,103:20"})",
       {"ichiban", "ab", 2005, 0, "", "", 10, "101:2,102:5,103:20"}},
      {R"( {"mode":"unlimited","seed":"ab","issue_id":-1,"user_id":-0,
            "salt":"9753ab","weights":"1:10"} )",
       {"unlimited", "ab", -1, 0, "9753ab", "1:10", 0, ""}},
      {"null", {}},
      {" {} \n", {}},
      {R"({"issue_id":9223372036854775807,"user_id":-9223372036854775808})",
       {"", "", INT64_MAX, INT64_MIN, "", "", 0, ""}},
      // Keys match ignoring case, the long s counting as s.
      {R"({"MODE":"m","SeEd":"s","ISSUE_ID":1,"User_Id":2,"\u017Falt":"t",
           "WEIGHT)"
       "\xC5\xBF"
       R"(":"w","\u017FLOT_INDEX":3,"Rewards":"r"})",
       {"m", "s", 1, 2, "t", "w", 3, "r"}},
      // Every other character must be the same: none of these is issue_id.
      // No key holds a k, so a Kelvin sign matches nothing either.
      {R"({"issueid":1,"IssueID":2,"issue-id":3,"\u0130ssue_id":4,
           "\u0131ssue_id":5,"issue_id ":6,"\uFF29SSUE_ID":7,"\u212A":8,
           "Issue_ID":9})",
       {"", "", 9, 0, "", "", 0, ""}},
      {R"({"s\u0065ed":"escaped key"})",
       {"", "escaped key", 0, 0, "", "", 0, ""}},
      // The later member counts, except that null keeps what was there.
      {R"({"seed":"a","seed":"b"})", {"", "b", 0, 0, "", "", 0, ""}},
      {R"({"seed":"a","SEED":null})", {"", "a", 0, 0, "", "", 0, ""}},
      {R"({"issue_id":5,"Issue_Id":null,"user_id":1,"user_id":2})",
       {"", "", 5, 2, "", "", 0, ""}},
      {R"({"seed":null,"mode":null,"issue_id":null})", {}},
      // Unknown members are skipped whatever they hold.
      {R"({"x":{"seed":"no","y":[{"z":"]}\""},[[]]],"n":-1e9},"seed":"yes",
           "t":true,"f":false,"nothing":null})",
       {"", "yes", 0, 0, "", "", 0, ""}},
      // Text is decoded and repaired.
      {R"({"seed":"\uD83D\uDE00 \uD800 \uDE00 \u00e9\/\t"})",
       {"", "\xF0\x9F\x98\x80 " + kFffd + " " + kFffd + " \xC3\xA9/\t", 0, 0,
        "", "", 0, ""}},
      {"{\"seed\":\"a\xFF\xC3\xA9\xE0\x80z\",\"salt\":\"\\u0000\"}",
       {"", "a" + kFffd + "\xC3\xA9" + kFffd + kFffd + "z", 0, 0, "\0"s, "", 0,
        ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Decoding has to give no message as well as the right record; otherwise a failure would pass
    // for the rows that expect a default Receipt.
    const Decoded got = decode(c.content);
    EXPECT_EQ(got.Message, "");
    EXPECT_EQ(got.Value, c.want);
  }
}

TEST(DecodeReceipt, ReportsSyntaxErrorsAndTypeMismatches) {
  struct Case {
    std::string content;
    std::string want;
  };
  // An integer field goes by how the number is written: 2005.0 and 1e3 are whole but refused, and
  // -0.0 is refused where -0 is read as 0. The message repeats the number's text for an integer
  // field, but for a string field it names just the kind. It gives the field's own spelling, so
  // "Issue_ID" is reported as issue_id.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {"\xEF\xBB\xBF{}",
       "invalid character 'ï' looking for beginning of value"},
      {R"({"mode":"ichiban"} x)",
       "invalid character 'x' after top-level value"},
      {"[]", "cannot decode array into record Receipt"},
      {R"("ichiban")", "cannot decode string into record Receipt"},
      {"-1.5", "cannot decode number into record Receipt"},
      {"true", "cannot decode bool into record Receipt"},
      {R"({"issue_id":"2005"})",
       "cannot decode string into field issue_id of type int64"},
      {R"({"Issue_ID":"2005"})",
       "cannot decode string into field issue_id of type int64"},
      {R"({"issue_id":2005.0})",
       "cannot decode number 2005.0 into field issue_id of type int64"},
      {R"({"user_id":1e3})",
       "cannot decode number 1e3 into field user_id of type int64"},
      {R"({"slot_index":-0.0})",
       "cannot decode number -0.0 into field slot_index of type int64"},
      {R"({"slot_index":9223372036854775808})",
       "cannot decode number 9223372036854775808 into field slot_index of "
       "type int64"},
      {R"({"issue_id":-9223372036854775809})",
       "cannot decode number -9223372036854775809 into field issue_id of type "
       "int64"},
      {R"({"user_id":true})",
       "cannot decode bool into field user_id of type int64"},
      {R"({"user_id":[1]})",
       "cannot decode array into field user_id of type int64"},
      {R"({"user_id":{}})",
       "cannot decode object into field user_id of type int64"},
      {R"({"seed":1})", "cannot decode number into field seed of type string"},
      {R"({"mode":1.5})",
       "cannot decode number into field mode of type string"},
      {R"({"salt":false})",
       "cannot decode bool into field salt of type string"},
      {R"({"weights":["1:10"]})",
       "cannot decode array into field weights of type string"},
      {R"({"REWARDS":{"a":1}})",
       "cannot decode object into field rewards of type string"},
      // The first mismatch is reported after the rest has been decoded.
      {R"({"seed":"ok","salt":true,"issue_id":"x"})",
       "cannot decode bool into field salt of type string"},
      {R"({"issue_id":"a","issue_id":null,"issue_id":1})",
       "cannot decode string into field issue_id of type int64"},
      // A syntax error anywhere wins over an earlier mismatch.
      {R"({"issue_id":"2005","seed":x})",
       "invalid character 'x' looking for beginning of value"},
      {R"({"issue_id":"2005"}})",
       "invalid character '}' after top-level value"},
      {R"({"issue_id":"2005",)", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(decode(c.content).Message, c.want);
  }
}

// Every cut of a valid receipt stops inside a value, so each reads as the
// end of input rather than as a fault of some byte.
TEST(DecodeLedgerRecord, ReadsTheLedgerKeysUnderTheSameRules) {
  struct Case {
    std::string content;
    // Nothing here means that the key was absent or held null, which is kept apart from a real 0.
    std::optional<std::int64_t> rewardID;
    std::optional<std::string> seedHash;
    std::string message;  // of a failure
    // Placed last with a default, so rows that have no time can end at the message.
    std::optional<std::int64_t> time = std::nullopt;
  };
  // The Unix seconds of RFC 3339 times come from Python's
  // datetime.fromisoformat (see rfc3339_test.cc).
  const std::string timeMismatch = "into field time of type timestamp";
  const Case cases[] = {
      {R"({"mode":"ichiban"})", std::nullopt, std::nullopt, ""},
      {R"({"reward_id":7,"seed_hash":"AB"})", 7, "AB", ""},
      {R"({"REWARD_ID":-1,"Seed_Hash":"A"})", -1, "A", ""},
      {R"({"reward_id":7,"reward_id":null,"seed_hash":null})", 7, std::nullopt,
       ""},
      {R"({"reward_id":"7"})", std::nullopt, std::nullopt,
       "cannot decode string into field reward_id of type int64"},
      {R"({"reward_id":7.0})", std::nullopt, std::nullopt,
       "cannot decode number 7.0 into field reward_id of type int64"},
      // The receipt's own mismatch wins over an earlier ledger key's, as
      // verify-file reports the line.
      {R"({"seed_hash":1,"issue_id":"x"})", std::nullopt, std::nullopt,
       "cannot decode string into field issue_id of type int64"},
      {R"({"reward_id":"7","seed_hash":1})", std::nullopt, std::nullopt,
       "cannot decode string into field reward_id of type int64"},
      {"5", std::nullopt, std::nullopt,
       "cannot decode number into record Receipt"},
      // time: Unix seconds, or an RFC 3339 string read as them.
      {R"({"time":"2026-12-16T03:15:36Z"})", std::nullopt, std::nullopt, "",
       1797390936},
      {R"({"Time":"2026-12-16T03:15:36.250+09:00"})", std::nullopt,
       std::nullopt, "", 1797358536},
      {R"({"time":"2026\u002d12-16t03:15:36z"})", std::nullopt, std::nullopt,
       "", 1797390936},
      {R"({"TIME":-9223372036854775808})", std::nullopt, std::nullopt, "",
       INT64_MIN},
      {R"({"time":1797390936,"time":null,"reward_id":1})", 1, std::nullopt, "",
       1797390936},
      {R"({"time":"yesterday"})", std::nullopt, std::nullopt,
       "cannot decode string " + timeMismatch},
      {R"({"time":"2026-02-29T00:00:00Z"})", std::nullopt, std::nullopt,
       "cannot decode string " + timeMismatch},
      {R"({"time":"2026-12-16T03:15:36\u00a0Z"})", std::nullopt, std::nullopt,
       "cannot decode string " + timeMismatch},
      {R"({"time":true})", std::nullopt, std::nullopt,
       "cannot decode bool " + timeMismatch},
      {R"({"time":[1797390936]})", std::nullopt, std::nullopt,
       "cannot decode array " + timeMismatch},
      {R"({"time":{}})", std::nullopt, std::nullopt,
       "cannot decode object " + timeMismatch},
      {R"({"time":1797390936.5})", std::nullopt, std::nullopt,
       "cannot decode number 1797390936.5 " + timeMismatch},
      {R"({"time":9223372036854775808})", std::nullopt, std::nullopt,
       "cannot decode number 9223372036854775808 " + timeMismatch},
      {R"({"time":"x","reward_id":"7"})", std::nullopt, std::nullopt,
       "cannot decode string " + timeMismatch},
      {R"({"time":"x","issue_id":"y"})", std::nullopt, std::nullopt,
       "cannot decode string into field issue_id of type int64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Result<LedgerRecord> got = decodeLedgerRecord(c.content);
    // A row with a message expects failure, and the loop moves on before value() is asked of a
    // result that has none.
    if (!c.message.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message, c.message);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message;
    EXPECT_EQ(got.value().RewardID, c.rewardID);
    EXPECT_EQ(got.value().SeedHash, c.seedHash);
    EXPECT_EQ(got.value().Time, c.time);
    // A receipt file ignores the ledger keys whatever they hold.
    Result<Receipt> receipt = decodeReceipt(c.content);
    ASSERT_TRUE(receipt.has_value());
    // Draw is the receipt part of a ledger record, so both decoders have to fill it alike from the
    // same content.
    EXPECT_EQ(receipt.value(), got.value().Draw);
  }
  // The loop tries decodeReceipt just on rows that are good ledger records. These three are
  // refused as ledger records, yet have to pass as receipts.
  EXPECT_TRUE(decodeReceipt(R"({"reward_id":"7","seed_hash":[]})").has_value());
  EXPECT_TRUE(decodeReceipt(R"({"time":"yesterday"})").has_value());
  EXPECT_TRUE(decodeReceipt(R"({"time":{}})").has_value());
}

// Edits `*line` at a random place with a character of `alphabet`: replaces
// a byte, inserts one or erases one, by a draw among `kinds` (a kind past
// these leaves the line as it was).
void randomEdit(std::string* line, std::string_view alphabet, int kinds,
                std::mt19937& random) {
  // The position may equal the line's size. That place is of use to an insertion, while a
  // replacement or an erasure there changes nothing, so an empty line is handled too.
  const std::size_t at = random() % (line->size() + 1);
  // The alphabet must not be empty, since its size is the divisor. The character is drawn even
  // when an erasure will not use it, so a call takes three numbers from the generator whichever
  // edit comes out.
  const char c = alphabet[random() % alphabet.size()];
  // With kinds at 3 the draw lands on one of the edits; with 4, about a quarter of the draws reach
  // the default and edit nothing. kinds has to be above zero.
  switch (random() % kinds) {
    case 0:
      if (at < line->size()) (*line)[at] = c;
      break;
    case 1:
      line->insert(line->begin() + static_cast<std::ptrdiff_t>(at), c);
      break;
    case 2:
      if (at < line->size()) line->erase(at, 1);
      break;
    default:
      break;
  }
}

// The plain-form shortcut must decode exactly what the general reader
// decodes, or decline: checked on hand-picked edges of the form and on
// random edits of ledger lines, many of which leave the form.
TEST(DecodePlainLedgerRecord, AgreesWithTheGeneralReaderOrDeclines) {
  // Returns whether the shortcut took the line. When it did, the general reader decodes the same
  // content and every field compared here has to match; when it declined, there is nothing to
  // compare.
  auto agree = [](std::string_view content) {
    // The record of the line before is reused, as a ledger's reader does.
    static LedgerRecord previous;
    // The shortcut starts from whatever the earlier line left in the record, so a field it forgot
    // to reset would show up as a difference below.
    if (!decodePlainLedgerRecord(content, &previous)) return false;
    const LedgerRecord* plain = &previous;
    Result<LedgerRecord> full = decodeLedgerRecordByReader(content);
    // A line the shortcut takes must also be valid to the general reader. The check is not fatal,
    // so the next line guards value().
    EXPECT_TRUE(full.has_value()) << content;
    if (full.has_value()) {
      EXPECT_EQ(plain->Draw, full.value().Draw) << content;
      EXPECT_EQ(plain->RewardID, full.value().RewardID) << content;
      EXPECT_EQ(plain->SeedHash, full.value().SeedHash) << content;
      EXPECT_EQ(plain->Time, full.value().Time) << content;
    }
    return true;
  };
  struct Case {
    std::string content;
    bool plain;
  };
  // Several rows sit at the edge of 64 bits. 9999999999999999999 has as many digits as the largest
  // value, so counting digits is not enough to refuse it, and 18446744073709551616 would wrap to
  // 0. Keys may differ in ASCII case and blanks may stand around tokens, but text that holds
  // escapes or bytes above 0x7F is declined even when the key is unknown.
  const Case cases[] = {
      {R"({"mode":"unlimited","seed":"ab","issue_id":1,"user_id":-2,)"
       R"("salt":"","weights":"1:2","reward_id":0,"seed_hash":"AB"})",
       true},
      {" \t{ \"Issue_ID\" :\r\n0 , \"x\":\"y~\x7f\"}\r\n ", true},
      {"{}", true},
      {R"({"issue_id":1,"issue_id":null,"mode":"a","mode":"b"})", true},
      {R"({"issue_id":9223372036854775807,"slot_index":-9223372036854775808})",
       true},
      {R"({"unknown":123,"other":"\u0041"})", false},
      {R"({"issue_id":9223372036854775808})", false},
      {R"({"issue_id":-9223372036854775809})", false},
      {R"({"issue_id":9999999999999999999})", false},
      {R"({"issue_id":18446744073709551616})", false},
      {R"({"issue_id":-1000000000000000000,"user_id":999999999999999999})",
       true},
      {R"({"issue_id":01})", false},
      {R"({"issue_id":-0})", true},
      {R"({"issue_id":1.0})", false},
      {R"({"issue_id":1e3})", false},
      {R"({"issue_id":"1"})", false},
      {R"({"seed":1})", false},
      {R"({"seed":true})", false},
      {R"({"seed":"\u00e9"})", false},
      {"{\"seed\":\"\xc3\xa9\"}", false},
      {"{\"\xc5\xbf"
       "eed\":\"a\"}",
       false},
      {R"({"seed":"a"} x)", false},
      {R"({"seed":"a",})", false},
      {R"({"seed":nul})", false},
      {R"({"seed":null})", true},
      {R"([1])", false},
      {"null", false},
      {"", false},
      // time takes an integer, or a string that is an RFC 3339 date-time.
      {R"({"time":"2026-12-16T03:15:36Z"})", true},
      {R"({"TIME" : "2026-12-16t03:15:36.5-05:00" })", true},
      {R"({"time":-62167219200})", true},
      {R"({"time":null})", true},
      {R"({"time":"2026-12-16T03:15:36Z","time":7,"time":null})", true},
      {R"({"time":7,"time":"1969-12-31T23:59:59.5Z"})", true},
      {R"({"time":"2026-02-29T00:00:00Z"})", false},
      {R"({"time":"2026-12-16T03:15:36"})", false},
      {R"({"time":"2026-12-16T03:15:36Z )", false},
      {R"({"time":""})", false},
      {R"({"time":"2026\u002d12-16T03:15:36Z"})", false},
      {R"({"time":true})", false},
      {R"({"time":1.5})", false},
      {R"({"time":9223372036854775808})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(agree(c.content), c.plain);
  }
  // Between them these lines hold strings, integers, a null and a time with a fraction and an
  // offset, so edits can strike each of those.
  const std::string lines[] = {
      R"({"mode":"unlimited","seed":"1e2feb89","issue_id":1,"user_id":1,)"
      R"("salt":"f72dea2e","weights":"100:1,101:14","reward_id":106,)"
      R"("seed_hash":"8ea594de"})",
      R"({"mode":"ichiban","seed":"dd","issue_id":2005,"slot_index":10,)"
      R"("rewards":"101:Gold:1,102:9","reward_id":102,"seed_hash":null})",
      R"({"mode":"ichiban","seed":"dd","issue_id":2005,"slot_index":10,)"
      R"("rewards":"101:Gold:1,102:9","time":"2026-12-16T03:15:36.25+09:00"})",
  };
  // Characters are drawn one byte at a time, so half of a two-byte character usually lands alone
  // and makes the text invalid UTF-8. The rest are JSON punctuation, blanks, digits and letters
  // found in literals, keys or times.
  const std::string_view alphabet =
      "\"\\{}[],: \t\r\n0123456789-+.eEnul"
      "tfrsaKS_\x7f\x01\xc3\xa9\xc5\xbfTZz";
  // A fixed seed gives the same edits on every run, so a failing line can be met again.
  std::mt19937 random(7);
  int taken = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string line = lines[round % 3];
    // round % 3 picks the line and the number of edits together: the first line gets one edit, the
    // second two and the third three.
    for (int edits = 1 + round % 3; edits > 0; --edits) {
      randomEdit(&line, alphabet, 3, random);
    }
    if (agree(line)) ++taken;
  }
  // The edits keep many lines in the plain form: the comparison is real.
  EXPECT_GT(taken, 3000);
}

// A ledger's lines go through one decoder, which reads a line like the last
// plain one by its integers alone: each must still decode exactly as the
// general reader decodes it alone, or fail with the same message. A second
// decoder is given each line with the ledger's next one after it, and must
// find a line like the last one, and its end, exactly when the first does.
TEST(LedgerLineDecoder, EachLineDecodesAsAloneWhateverCameBefore) {
  // Both decoders remember their last line, so they have to be given the same lines in the same
  // order for their answers to be comparable.
  LedgerLineDecoder decoder, joined;
  // An ASSERT in this lambda leaves the lambda alone, so the lines after a failing one are still
  // tried, with the decoders in whatever state they then have.
  auto expectAsAlone = [&](const std::string& line) {
    SCOPED_TRACE(line);
    // DecodeLikeLast gives the offset where the line ends, or npos when the line is not like the
    // last. With the same line following the newline, reading too far would give an offset other
    // than line.size().
    const std::size_t like = joined.DecodeLikeLast(line + "\n" + line);
    const Status got = decoder.Decode(line);
    // LikeLast is consulted just for a line that decoded, so a failed line counts as unlike the
    // last and has to match npos.
    ASSERT_EQ(like != std::string_view::npos, got && decoder.LikeLast());
    if (like == std::string_view::npos) {
      // After npos the second decoder still has to take the line in full; otherwise it would go on
      // comparing with an older line than the first decoder does.
      ASSERT_EQ(joined.Decode(line).has_value(), got.has_value());
    } else {
      EXPECT_EQ(like, line.size());
      EXPECT_TRUE(joined.LikeLast());
      EXPECT_TRUE(joined.Record() == decoder.Record());
      // Without a newline the end of the text ends the line. The line has just been decoded, so it
      // has to be like the last one.
      EXPECT_EQ(joined.DecodeLikeLast(line), line.size());
    }
    // This reader is given the line alone and has no earlier line to lean on, which makes it the
    // reference for the value and the message.
    Result<LedgerRecord> alone = decodeLedgerRecordByReader(line);
    ASSERT_EQ(got.has_value(), alone.has_value());
    if (!alone.has_value()) {
      EXPECT_EQ(got.error().Message, alone.error().Message);
      // A failed line has no record to compare. The decoder is kept as it is, and the next call
      // shows whether the failure disturbed it.
      return;
    }
    EXPECT_EQ(decoder.Record().Draw, alone.value().Draw);
    EXPECT_EQ(decoder.Record().RewardID, alone.value().RewardID);
    EXPECT_EQ(decoder.Record().SeedHash, alone.value().SeedHash);
    EXPECT_EQ(decoder.Record().Time, alone.value().Time);
  };
  const std::string start = R"({"mode":"ichiban","seed":"dd","issue_id":)";
  // The parts are pasted in as raw JSON, so a string has to bring its own quotes: R"("11")" makes
  // slot_index a string, while "05" makes a number with a leading zero. The tail closes the
  // object, or leaves it open on purpose.
  auto ichiban = [&](std::string_view issue, std::string_view slot,
                     std::string_view tail = R"(,"reward_id":102})") {
    return start + std::string(issue) + R"(,"slot_index":)" +
           std::string(slot) + R"(,"rewards":"101:Gold:1,102:9")" +
           std::string(tail);
  };
  // Each line after the first is read against the one before it.
  const std::string lines[] = {
      ichiban("2005", "1"),
      ichiban("2005", "2"),
      ichiban("-2005", "123456789"),
      ichiban("9223372036854775807", "-9223372036854775808"),
      ichiban("9223372036854775808", "3"),  // out of range
      ichiban("2005", "4"),
      ichiban("2005", "05"),  // leading zero
      ichiban("2005", "6"),
      ichiban("2005", "7.5"),
      ichiban("2005", "8e1"),
      ichiban("2005", "-"),
      ichiban("2005", "null"),
      ichiban("2005", "10"),
      ichiban("2005", R"("11")"),
      ichiban("2005", "12", R"(,"reward_id":null})"),
      ichiban("2005", "13", R"(,"reward_id":101})"),
      ichiban("2005", "14", R"(,"reward_id":101} )"),
      ichiban("2005", "15", R"(,"reward_id":101}x)"),
      ichiban("2005", "16", R"(,"reward_id":101)"),
      ichiban("2005", "17", R"(,"reward_id":101,"issue_id":3})"),
      ichiban("2005", "18", R"(,"reward_id":101,"issue_id":4})"),
      ichiban("2005", "19", R"(,"reward_id":1011,"issue_id":-4})"),
      ichiban("2005", "20", R"(,"reward_id":1011,"Issue_ID":-4})"),
      ichiban("2005", "21", R"(,"reward_id":1011,"issue_id":-4})"),
      R"({"mode":"ichiban","seed":"de","issue_id":2005,"slot_index":22})",
      R"({"mode":"ichiban","seed":"dd","issue_id":2005,"slot_index":23})",
      R"({"mode":"ichiban","seed":"dd","issue_id":2005,"slot_index":2)",
      R"({"mode":"ichiban","seed":"dd","issue_id":2005,"slot_index":24})",
      R"({"mode":"ichiban","seed":"dd","issue_id":2005})",
      // A time string is read anew as an integer is; a time of another
      // kind than the last line's, or one that is no RFC 3339 date-time,
      // is read as any other line.
      ichiban("2005", "30", R"(,"time":"2026-12-16T03:15:36Z"})"),
      ichiban("2005", "31", R"(,"time":"2026-12-16T03:15:37Z"})"),
      ichiban("2005", "32", R"(,"time":"2026-12-16T12:15:38.25+09:00"})"),
      ichiban("2005", "33", R"(,"time":"2026-02-29T03:15:39Z"})"),
      ichiban("2005", "34", R"(,"time":"2026-12-16T03:15:40Z"})"),
      ichiban("2005", "35", R"(,"time":"2026-12-16T03:15:41"})"),
      ichiban("2005", "36", R"(,"time":"2026-12-16T03:15:42Z"})"),
      ichiban("2005", "37", R"(,"time":1797390943})"),
      ichiban("2005", "38", R"(,"time":1797390944})"),
      ichiban("2005", "39", R"(,"time":"2026-12-16T03:15:45Z"})"),
      ichiban("2005", "40", R"(,"time":null})"),
      ichiban("2005", "41", R"(,"time":true})"),
      ichiban("2005", "42", R"(,"time":"2026-12-16T03:15:48Z"})"),
      ichiban("2005", "43", R"(,"time":"2026-12-16T03:15:4\u0039Z"})"),
      ichiban("2005", "44", R"(,"time":"2026-12-16T03:15:50Z"})"),
      ichiban("2005", "45", R"(,"time":"2026-12-16T03:15:51Z","time":null})"),
      ichiban("2005", "46", R"(,"time":"2026-12-16T03:15:52Z","time":null})"),
      ichiban("2005", "47", R"(,"time":"2026-12-16T03:15:53Z","time":7})"),
      ichiban("2005", "48", R"(,"time":"2026-12-16T03:15:54","time":7})"),
      ichiban("2005", "49", R"(,"time":"1.5"})"),
      ichiban("2005", "50", R"(,"time":1.5})"),
      ichiban("2005", "51", R"(,"user_id":77,"time":"2026-12-16T03:15:57Z"})"),
      ichiban("2005", "52", R"(,"user_id":78,"time":"2026-12-16T03:15:58Z"})"),
  };
  // The order of the lines is part of the test. Good lines follow bad ones: after issue
  // 9223372036854775808 fails, the line with slot 4 has to decode as usual. Others change one
  // thing against the line before, such as a key's case, a string's text or the kind of a time.
  for (const std::string& line : lines) expectAsAlone(line);

  // Random edits of a few lines, each edited line decoded after the one
  // before, so that most are read against a line like them.
  std::mt19937 random(11);
  // Mostly characters that the lines already contain, so many edits change a digit or a sign and
  // leave the layout alone.
  const std::string_view alphabet = "0123456789-\",:} nul.eTZ+";
  std::string line = lines[0];
  for (int round = 0; round < 20000; ++round) {
    // Starting again every 50 rounds limits how many edits can pile up on one line before it is
    // replaced.
    if (round % 50 == 0) line = lines[random() % std::size(lines)];
    std::string edited = line;
    // A fourth kind of edit leaves the line as it was.
    randomEdit(&edited, alphabet, 4, random);
    expectAsAlone(edited);
    // Keeping about half of the edits lets a line drift, while dropping the others brings back a
    // line close to the one just decoded. Both give neighbours that differ in few places.
    if (random() % 2 == 0) line = edited;
  }
}

// Ledgers with times write a new time on every line: a line that differs
// from the last only in its integers and its time string is still read
// like the last. The Unix seconds come from Python's
// datetime.fromisoformat (see rfc3339_test.cc).
TEST(LedgerLineDecoder, ReadsLinesThatDifferInTheirTimesLikeTheLast) {
  struct Case {
    std::string line;
    // Whether the decoder should recognize the line from the one before; the first row has none
    // before it.
    bool likeLast;
    std::optional<std::int64_t> time;
  };
  // The time is pasted in as raw JSON, with quotes of its own when it is a string. user_id comes
  // after it, so the text behind a time of changing length is read too.
  auto ichiban = [](std::string_view slot, std::string_view time) {
    return R"({"mode":"ichiban","seed":"dd","issue_id":2005,"slot_index":)" +
           std::string(slot) + R"(,"rewards":"101:Gold:1,102:9","time":)" +
           std::string(time) + R"(,"user_id":7})";
  };
  // The kind of the time has to stay the same, while its length and form may change: a string
  // after a number is not like the last, but -1 after 1797390941 is. 12:15:38.250+09:00 is
  // 03:15:38 UTC, two seconds after the first row. 23:59:59.5 on the last day of 1969 gives -1, as
  // the fraction is dropped from second 59 and not rounded up to 0.
  const Case cases[] = {
      {ichiban("1", R"("2026-12-16T03:15:36Z")"), false, 1797390936},
      {ichiban("2", R"("2026-12-16T03:15:37Z")"), true, 1797390937},
      {ichiban("3", R"("2026-12-16T12:15:38.250+09:00")"), true, 1797390938},
      {ichiban("4", R"("1969-12-31T23:59:59.5Z")"), true, -1},
      {ichiban("5", "1797390941"), false, 1797390941},
      {ichiban("6", "-1"), true, -1},
      {ichiban("7", "null"), false, std::nullopt},
      {ichiban("8", R"("2026-12-16T03:15:44Z")"), false, 1797390944},
      {ichiban("9", R"("2026-12-16T03:15:45z")"), true, 1797390945},
  };
  LedgerLineDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(decoder.Decode(c.line).has_value());
    // LikeLast speaks of the Decode call just made, so it is read before the next line goes in.
    EXPECT_EQ(decoder.LikeLast(), c.likeLast);
    EXPECT_EQ(decoder.Record().Time, c.time);
    // Would differ if reading resumed at the wrong place after the time.
    EXPECT_EQ(decoder.Record().Draw.UserID, 7);
  }
}

TEST(DecodeReceipt, ReportsEveryTruncationAsEndOfInput) {
  // Holds strings with escapes, a negative number, an exponent, the three literals and nested
  // containers, so the cuts fall inside many kinds of token.
  const std::string receipt =
      R"({"mode":"ichiban","seed":"a\"\u00e9","issue_id":-2005,"t":true,)"
      R"("f":false,"n":null,"x":[1.5e+3,-0,{}],"slot_index":10})";
  // The whole text has to decode first; otherwise the messages below could come from a fault in
  // the text and not from the cut.
  ASSERT_EQ(decode(receipt).Message, "");
  // Lengths run from 0 to one less than the whole, so the outer brace is open in every cut but the
  // empty one. A number cut short, such as -20, still looks complete, and it is the missing brace
  // that gives the message.
  for (std::size_t length = 0; length < receipt.size(); ++length) {
    SCOPED_TRACE(receipt.substr(0, length));
    EXPECT_EQ(decode(std::string_view(receipt).substr(0, length)).Message,
              "unexpected end of JSON input");
  }
}

TEST(DecodeReceipt, AcceptsTheDeepestNestingInSkippedMembers) {
  // The outer object is the first level.
  auto receiptWithDepth = [](std::size_t depth) {
    // The outer object uses one level, so depth 3 gives {"x":[[]],"seed":"a"}. depth must be at
    // least 1, or the unsigned subtraction would wrap.
    return R"({"x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + R"(,"seed":"a"})";
  };
  const Decoded deepest = decode(receiptWithDepth(kMaxJsonDepth));
  EXPECT_EQ(deepest.Message, "");
  // seed comes after the nested arrays, so this also shows that decoding carries on correctly
  // behind a skipped member.
  EXPECT_EQ(deepest.Value.Seed, "a");
  // The message names the bracket that opens one level too many.
  EXPECT_EQ(decode(receiptWithDepth(kMaxJsonDepth + 1)).Message,
            "invalid character '[' exceeded max depth");
}

TEST(DecodeReceipt, DecodesLargeRewardLists) {
  std::string rewards;
  // The ids take 5,888,890 digits and the ":1," endings 3,000,000 characters, so the string is
  // nearly nine million bytes long. Its trailing comma has to survive, because decoding keeps the
  // list as text and does not split it.
  for (int id = 0; id < 1000000; ++id) {
    rewards += std::to_string(id) + ":1,";
  }
  const Decoded got = decode(R"({"mode":"ichiban","rewards":")" + rewards +
                             R"(","slot_index":1})");
  EXPECT_EQ(got.Message, "");
  EXPECT_EQ(got.Value.Rewards, rewards);
  EXPECT_EQ(got.Value.SlotIndex, 1);
}

std::string verifyFile(std::string_view path) {
  std::string captured;
  {
    // The block ends the Output before captured is returned, so all the text has arrived by then.
    Output out(&captured);
    // The status is dropped on purpose, as these tests compare the printed text.
    static_cast<void>(runVerifyFile(out, path));
  }
  return captured;
}

// The reference for ichiban receipts. Only the slot varies, so a receipt compared with it has to
// hold the same seed, issue and rewards.
std::string ichibanReport(std::int64_t slot) {
  std::string captured;
  {
    Output out(&captured);
    static_cast<void>(runIchiban(out, kSeed, 2005, slot, "101:2,102:5,103:20"));
  }
  return captured;
}

std::string unlimitedReport() {
  std::string captured;
  {
    Output out(&captured);
    // These values have to stay in step with examples/unlimited.json, whose report is compared
    // with this one.
    static_cast<void>(
        runUnlimited(out, kSeed, 1001, 888, "9753ab", "1:10,2:50,3:100"));
  }
  return captured;
}

TEST(RunVerifyFile, PrintsTheReportOfTheCommandLine) {
  const std::string ichiban = ichibanReport(10);
  // Makes sure that the reference is a real report. If both sides printed the same error, the
  // comparisons below would pass without showing anything.
  ASSERT_NE(ichiban.find("VERIFIED RESULT"), std::string::npos);
  EXPECT_EQ(verifyFile(kSourceDir + "/examples/ichiban.json"), ichiban);
  EXPECT_EQ(verifyFile(kReceipts + "ichiban_folded_keys.json"), ichiban);
  // A negative slot is not refused while the receipt is read; it reaches the command as -3, and
  // the outcome has to be the one the command line gives.
  EXPECT_EQ(verifyFile(kReceipts + "ichiban_negative_slot.json"),
            ichibanReport(-3));

  const std::string unlimited = unlimitedReport();
  ASSERT_NE(unlimited.find("VERIFIED RESULT"), std::string::npos);
  EXPECT_EQ(verifyFile(kSourceDir + "/examples/unlimited.json"), unlimited);
}

TEST(RunVerifyFile, ReportsReceiptsItCannotUse) {
  struct Case {
    std::string file;
    std::string want;
  };
  // Failures come from three stages: decoding, the choice of mode, and the command's own check of
  // its arguments. A mode is compared with its case, unlike a key, so "Unlimited" is unknown. A
  // top-level null decodes to an empty mode, hence the blank after the colon. An absent user_id
  // decodes to 0, so a missing user and user zero give the same message. A mismatch in slot_index
  // fails the receipt even in a mode that does not use it.
  const Case cases[] = {
      {"mode_inspect.json", "Unknown or missing mode in JSON: inspect\n"},
      {"mode_capitalised.json", "Unknown or missing mode in JSON: Unlimited\n"},
      {"top_level_null.json", "Unknown or missing mode in JSON: \n"},
      {"top_level_array.json",
       "Error parsing JSON: cannot decode array into record Receipt\n"},
      {"issue_id_string.json",
       "Error parsing JSON: cannot decode string into field issue_id of type "
       "int64\n"},
      {"issue_id_fraction.json",
       "Error parsing JSON: cannot decode number 2005.0 into field issue_id of "
       "type int64\n"},
      {"unlimited_unused_slot_string.json",
       "Error parsing JSON: cannot decode string into field slot_index of type "
       "int64\n"},
      {"unlimited_without_user.json", "Error: Missing required arguments.\n"},
      {"unlimited_user_zero.json", "Error: Missing required arguments.\n"},
      {"empty.json", "Error parsing JSON: unexpected end of JSON input\n"},
      {"byte_order_mark.json",
       "Error parsing JSON: invalid character 'ï' looking for beginning of "
       "value\n"},
      {"trailing_text.json",
       "Error parsing JSON: invalid character 'x' after top-level value\n"},
      {"mismatch_then_syntax_error.json",
       "Error parsing JSON: invalid character '}' looking for beginning of "
       "object key string\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(verifyFile(kReceipts + c.file), c.want);
  }
}

TEST(RunVerifyFile, ReportsFilesItCannotRead) {
  // An empty path has a message of its own and does not show up as a failed open.
  EXPECT_EQ(verifyFile(""), "Error: Missing file path.\n");
  // The path is printed as it was given, with its ".." left in place.
  EXPECT_EQ(verifyFile("no/such/dir/../receipt.json"),
            "Error reading file: open no/such/dir/../receipt.json: no such "
            "file or directory\n");
  // A directory can be opened for reading and fails at the first read, so the message says "read"
  // where the missing file's says "open".
  EXPECT_EQ(verifyFile(kReceipts),
            "Error reading file: read " + kReceipts + ": is a directory\n");
  // This device reports no useful size and has no end, so the limit of 64 * 1024 * 1024 = 67108864
  // bytes has to be applied to what is actually read.
  EXPECT_EQ(verifyFile("/dev/zero"),
            "Error reading file: read /dev/zero: file is larger than the limit "
            "of 67108864 bytes\n");
}

// Gives each test a path for a file of its own making, which may be a regular file or a pipe.
class ReceiptFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from using one another's file.
    path_ = testing::TempDir() + "receipt_test_" + std::to_string(::getpid()) +
            ".json";
  }
  // The result is ignored. Removal works for a pipe, and for a file without permissions too, since
  // it is the directory's permissions that decide.
  void TearDown() override { std::remove(path_.c_str()); }

  // The stream is a temporary and closes at the end of the statement, so the content is in the
  // file before the caller changes its size or mode.
  void write(const std::string& content) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }

  std::string path_;
};

// The file is extended with zero bytes, which are read but not written.
TEST_F(ReceiptFileTest, ReadsUpToTheSizeLimit) {
  write("null");
  // A file of exactly the limit is still read. The parser then gets past "null" and stops at the
  // first zero byte, which shows that the size was accepted.
  ASSERT_EQ(::truncate(path_.c_str(), kMaxReceiptBytes), 0);
  EXPECT_EQ(verifyFile(path_),
            "Error parsing JSON: invalid character '\\x00' after top-level "
            "value\n");
  // One byte over the limit, then 5 GiB, a size that does not fit in 32 bits. The shift is done in
  // off_t because an int would overflow.
  for (off_t size : {off_t{kMaxReceiptBytes} + 1, off_t{5} << 30}) {
    ASSERT_EQ(::truncate(path_.c_str(), size), 0);
    EXPECT_EQ(verifyFile(path_), "Error reading file: read " + path_ +
                                     ": file is larger than the limit of "
                                     "67108864 bytes\n");
  }
}

// A pipe whose writer never stops ends at the limit too.
TEST_F(ReceiptFileTest, StopsReadingAnEndlessPipe) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // When the reader closes the pipe at the limit, the next write raises SIGPIPE, which by default
  // ends the process. Ignored, it makes write return -1 and the loop below stops. The setting
  // stays in force for later tests in this process.
  std::signal(SIGPIPE, SIG_IGN);
  // Opening either end of a pipe waits for the other end, so the writer needs a thread of its own;
  // on one thread the open would wait for ever.
  std::thread writer([this] {
    int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd < 0) return;
    // Blanks are allowed before a JSON value, so the content itself gives no reason to stop early.
    const std::string spaces(1 << 16, ' ');
    while (::write(fd, spaces.data(), spaces.size()) > 0) {
    }
    ::close(fd);
  });
  EXPECT_EQ(verifyFile(path_), "Error reading file: read " + path_ +
                                   ": file is larger than the limit of "
                                   "67108864 bytes\n");
  // The thread has to be joined before it is destroyed, or the program is terminated. It ends once
  // verifyFile has closed its side of the pipe.
  writer.join();
}

TEST_F(ReceiptFileTest, ReportsAFileItMayNotOpen) {
  write("null");
  ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
  // A privileged user can read the file whatever its mode, and then the expected error cannot
  // occur, so the test is skipped; TearDown still removes the file.
  if (::access(path_.c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user may read any file";
  }
  EXPECT_EQ(verifyFile(path_),
            "Error reading file: open " + path_ + ": permission denied\n");
}

}  // namespace
}  // namespace lottery_verifier

namespace lottery_verifier {
namespace {

// stake: a non-negative integer; any other value makes the record invalid
// with a message of the field's type, by either reader and by the decoder
// that reads a line like the last one anew; a receipt ignores it.
TEST(DecodeLedgerRecord, ReadsStakes) {
  // The type is named "non-negative int64" here, where the other integer fields say int64, so the
  // message tells the reader why -1 was refused.
  const std::string mismatch = "into field stake of type non-negative int64";
  struct Case {
    std::string content;
    std::optional<std::int64_t> stake;
    std::string message;
  };
  // The sign alone does not decide: -0 is read as 0, while -1 is refused. The largest 64-bit value
  // is accepted and one more is not. As with the other ledger keys, null leaves the stake without
  // a value, which differs from a stake of 0.
  const Case cases[] = {
      {R"({"stake":250000})", 250000, ""},
      {R"({"stake":0})", 0, ""},
      {R"({"stake":null})", std::nullopt, ""},
      {R"({"Stake":9223372036854775807})", INT64_MAX, ""},
      {R"({ "stake" : 7 , "time" : 1 })", 7, ""},
      {R"({"stake":-1})", std::nullopt, "cannot decode number -1 " + mismatch},
      {R"({"stake":-0})", 0, ""},
      {R"({"stake":1.5})", std::nullopt,
       "cannot decode number 1.5 " + mismatch},
      {R"({"stake":1e3})", std::nullopt,
       "cannot decode number 1e3 " + mismatch},
      {R"({"stake":"100"})", std::nullopt, "cannot decode string " + mismatch},
      {R"({"stake":9223372036854775808})", std::nullopt,
       "cannot decode number 9223372036854775808 " + mismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Result<LedgerRecord> got = decodeLedgerRecord(c.content);
    // Both ways of decoding have to agree on the value and also on the words of the failure, so a
    // line's message does not depend on which one read it.
    Result<LedgerRecord> byReader = decodeLedgerRecordByReader(c.content);
    // Checked before the rows divide, so it also covers stakes that make the ledger record fail.
    ASSERT_TRUE(decodeReceipt(c.content).has_value());
    if (!c.message.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message, c.message);
      ASSERT_FALSE(byReader.has_value());
      EXPECT_EQ(byReader.error().Message, c.message);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message;
    EXPECT_EQ(got.value().Stake, c.stake);
    ASSERT_TRUE(byReader.has_value());
    EXPECT_EQ(byReader.value().Stake, c.stake);
  }
  // A line like the last but for a negative stake is decoded anew, and
  // fails; the next plain line clears the stake.
  LedgerLineDecoder decoder;
  ASSERT_TRUE(decoder.Decode(R"({"issue_id":1,"stake":5})"));
  EXPECT_EQ(decoder.Record().Stake, 5);
  // Same layout as the line before, with a sign added. An integer field such as issue_id could
  // take that without a full decode, but a stake has to be refused.
  const Status negative = decoder.Decode(R"({"issue_id":1,"stake":-5})");
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().Message, "cannot decode number -5 " + mismatch);
  ASSERT_TRUE(decoder.Decode(R"({"issue_id":2,"stake":6})"));
  // Differs from the line before in the stake's digit, so 8 shows that the value is read again and
  // not kept from the last line.
  ASSERT_TRUE(decoder.Decode(R"({"issue_id":2,"stake":8})"));
  EXPECT_EQ(decoder.Record().Stake, 8);
  // This line has no stake, and the 8 of the line before must not remain in the record.
  ASSERT_TRUE(decoder.Decode(R"({"issue_id":3})"));
  EXPECT_EQ(decoder.Record().Stake, std::nullopt);
}

}  // namespace
}  // namespace lottery_verifier

// The audit's verdict on a line must be what verify-file says about that
// line alone: the same message for a record that cannot be recomputed, the
// same reward ID for one that verifies. Each case runs the real
// lottery_verifier binary and the real lottery_audit binary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/audit/findings/findings.h"

namespace lottery_verifier {
namespace {

using namespace std::literals;

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
const std::string kUnlimited = R"("mode":"unlimited","seed":")" + kSeed +
                               R"(","issue_id":1001,"user_id":888,)";
const std::string kIchiban =
    R"("mode":"ichiban","seed":")" + kSeed + R"(","issue_id":2005,)";

// Lines covering every kind of message verify-file prints instead of a
// report, and reports reached through the decoding rules.
const std::vector<std::string> kLines = {
    // Syntax.
    "not json",
    "{",
    R"({"mode":"unlimited",})",
    "[1,2",
    "{\"mode\":\"ichiban\"}\x01",
    "{\"seed\":\"\xFF\"",
    // Top-level values that are not objects; null decodes to nothing.
    "[]",
    "5",
    R"("text")",
    "null",
    // Type mismatches, the first in member order winning.
    R"({"mode":5})",
    R"({"issue_id":"1001","mode":true})",
    R"({"issue_id":1.5})",
    R"({"issue_id":1e3})",
    R"({"issue_id":99999999999999999999})",
    R"({"user_id":-9223372036854775809})",
    R"({"weights":{"a":1}})",
    // Modes.
    "{}",
    R"({"mode":"UNLIMITED"})",
    R"({"mode":""})",
    R"({"mode":"x\u0000y\ny"})",
    "{\"mode\":\"bad \xC3\x28 byte\"}",
    // Missing arguments.
    "{" + kUnlimited + R"("weights":"1:10"})",
    "{" + kUnlimited + R"("salt":"","weights":"1:10"})",
    "{" + kIchiban + R"("rewards":"101:2"})",
    "{" + kIchiban + R"("slot_index":0,"rewards":"101:2"})",
    R"({"mode":"ichiban","seed":"aa","issue_id":0,"slot_index":1,"rewards":"1:1"})",
    // Draws that fail.
    "{" + kUnlimited + R"("salt":"abc","weights":"1:10"})",
    "{" + kUnlimited + R"("salt":"zz","weights":"1:10"})",
    R"({"mode":"unlimited","seed":"abc","issue_id":1,"user_id":1,"salt":"zz","weights":"1:10"})",
    R"({"mode":"unlimited","seed":"0g","issue_id":1,"user_id":1,"salt":"00","weights":"1:1"})",
    "{" + kUnlimited + R"("salt":"00","weights":"1:0,2:-5"})",
    "{" + kUnlimited + R"("salt":"00","weights":"1:9223372036854775807,2:1"})",
    "{" + kIchiban + R"("slot_index":1,"rewards":"101:0"})",
    "{" + kIchiban + R"("slot_index":1,"rewards":"1:150000000,2:150000000"})",
    "{" + kIchiban + R"("slot_index":28,"rewards":"101:2,102:5,103:20"})",
    "{" + kIchiban + R"("slot_index":-1,"rewards":"101:2,102:5,103:20"})",
    R"({"mode":"ichiban","seed":"zz","issue_id":1,"slot_index":1,"rewards":"1:1"})",
    // Reports.
    "{" + kUnlimited + R"("salt":"9753ab","weights":"1:10,2:50,3:100"})",
    "{" + kIchiban + R"("slot_index":10,"rewards":"101:2,102:5,103:20"})",
    "{" + kIchiban +
        R"("slot_index":27,"rewards":"101:Gold Coin:2, 102:5,103:20"})",
    // Keys in other case, nulls and repeats, unknown keys, white space.
    R"({"MODE":"unlimited","Seed":")" + kSeed +
        R"(","ISSUE_ID":7,"user_ID":8,"ſalt":"0A","weights":"5:1,6:3","x":[null]})",
    R"({"mode":"ichiban","seed":")" + kSeed +
        R"(","issue_id":3,"slot_index":2,"slot_index":null,"rewards":"1:1,2:1","mode":null})",
    " \t{" + kIchiban + R"("slot_index":3,"rewards":"1:1,2:1,3:1"}  )" + "\r",
    "{" + kUnlimited +
        R"("salt":"00","weights":"1:10","reward_id":null,"seed_hash":null})",
};

TEST(VerifierAgreement, EveryLineAsVerifyFileSaysIt) {
  TempDir dir;
  for (std::size_t k = 0; k < kLines.size(); ++k) {
    SCOPED_TRACE(kLines[k]);
    // Each line is a ledger of its own, so that no other record bears on
    // its verdict; it is line 2, after a blank line.
    const std::string ledgerPath =
        dir.Write("ledger.jsonl", " \r\n" + kLines[k] + "\n");
    const ProgramRun audit =
        runProgram(dir, LV_AUDIT_BINARY, {"--all", "--quiet", ledgerPath});
    const std::string receipt = dir.Write("receipt.json", kLines[k]);
    const ProgramRun verify =
        runProgram(dir, LV_VERIFIER_BINARY, {"verify-file", "--path", receipt});
    ASSERT_EQ(verify.Status, 0);
    // Anything but a report is one line (which may hold line breaks of a
    // value it repeats).
    const bool isReport = verify.Out.starts_with("====");
    const std::vector<std::string> report = splitLines(verify.Out);
    ASSERT_FALSE(report.empty());
    const std::string verified = "VERIFIED RESULT: Reward ID = ";
    std::string failed;
    for (const std::string& line : report) {
      if (line.starts_with("Verification FAILED: ")) failed = line;
    }
    std::string want;
    if (!isReport) {
      ASSERT_TRUE(verify.Out.ends_with("\n"));
      FindingWriter(&want, ledgerPath, 2, FindingKind::kInvalid)
          .Text("message", verify.Out.substr(0, verify.Out.size() - 1))
          .Finish();
    } else if (!failed.empty()) {
      FindingWriter(&want, ledgerPath, 2, FindingKind::kInvalid)
          .Text("message", failed)
          .Finish();
    } else {
      ASSERT_GE(report.size(), 2u);
      const std::string& last = report[report.size() - 2];
      ASSERT_TRUE(last.starts_with(verified)) << verify.Out;
      std::string issue;
      for (const std::string& line : report) {
        if (line.starts_with("Issue ID    : ")) issue = line.substr(14);
      }
      FindingWriter(&want, ledgerPath, 2, FindingKind::kOk)
          .Integer("issue_id", std::stoll(issue))
          .Integer("reward_id", std::stoll(last.substr(verified.size())))
          .Finish();
    }
    EXPECT_EQ(audit.Out, want);
    EXPECT_EQ(audit.Status, isReport && failed.empty() ? 0 : 1);
  }
}

// The ledger keys are read by the audit alone: verify-file skips them, the
// audit reports a value of the wrong type in the reader's own words, unless
// verify-file already fails on the line.
TEST(VerifierAgreement, LedgerKeysOfTheWrongTypeAreInvalid) {
  struct Case {
    std::string line;
    std::string message;
  };
  const std::string valid =
      kUnlimited + R"("salt":"9753ab","weights":"1:10,2:50,3:100",)";
  const Case cases[] = {
      {"{" + valid + R"("reward_id":"3"})",
       "Error parsing JSON: cannot decode string into field reward_id of "
       "type int64"},
      {"{" + valid + R"("REWARD_ID":3.0})",
       "Error parsing JSON: cannot decode number 3.0 into field reward_id of "
       "type int64"},
      {"{" + valid + R"("seed_hash":5})",
       "Error parsing JSON: cannot decode number into field seed_hash of "
       "type string"},
      {"{" + valid + R"("seed_hash":["ab"],"reward_id":null})",
       "Error parsing JSON: cannot decode array into field seed_hash of type "
       "string"},
      // Where verify-file fails on the receipt itself, its line is the
      // message, even after a ledger key of the wrong type.
      {"{" + valid + R"("seed_hash":["ab"],"mode":7})",
       "Error parsing JSON: cannot decode number into field mode of type "
       "string"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir.Write("ledger.jsonl", c.line + "\n");
    const ProgramRun audit =
        runProgram(dir, LV_AUDIT_BINARY, {"--quiet", path});
    std::string want;
    FindingWriter(&want, path, 1, FindingKind::kInvalid)
        .Text("message", c.message)
        .Finish();
    EXPECT_EQ(audit.Out, want);
    EXPECT_EQ(audit.Status, 1);
  }
}

}  // namespace
}  // namespace lottery_verifier

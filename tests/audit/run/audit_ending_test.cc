// The one ending of an audit: the command and the parts' report end alike,
// whatever fails, and the outcome names the line that says why.

#include "tools/lottery_verifier/audit/run/audit_ending.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/audit/parts/part_audit.h"

namespace lottery_verifier {
namespace {

// What an audit wrote on standard error, but its last line (of time and
// rate), and its status.
struct Ending {
  std::string Err;
  int Status = 0;
};

std::string withoutTiming(const std::string& err) {
  const std::string line = "lottery_audit: ";
  const std::size_t last = err.rfind(line);
  if (last == std::string::npos || err.find(" s, ", last) == std::string::npos)
    return err;
  return err.substr(0, last);
}

// An Output whose writes fail as a full disk's do.
struct FullOutput {
  FullOutput() : fd(open("/dev/full", O_WRONLY | O_CLOEXEC)), out(fd) {}
  ~FullOutput() {
    out.Flush();
    close(fd);
  }
  int fd;
  Output out;
};

Ending commandEnding(const std::vector<std::string>& args) {
  Ending ending;
  FullOutput findings;
  {
    Output err(&ending.Err);
    ending.Status = runAudit(args, findings.out, err);
  }
  ending.Err = withoutTiming(ending.Err);
  return ending;
}

// The cluster's steps on one part: the ledger whole, its logs in one
// bucket.
Ending partedEnding(const std::vector<std::string>& args) {
  AuditOptions options;
  OptionSet set = auditOptionSet();
  EXPECT_TRUE(parseAuditOptions(args, set, &options).has_value());
  Result<PartOutcome> part = auditPart(options, PartSource{}, {}, 1, {});
  EXPECT_TRUE(part.has_value());
  const std::string_view logs[] = {part.value().Logs.at(0)};
  Result<BucketOutcome> bucket = resolveBucket(logs);
  EXPECT_TRUE(bucket.has_value());
  Ending ending;
  FullOutput findings;
  {
    Output err(&ending.Err);
    Result<std::unique_ptr<PartedReport>> report =
        PartedReport::Start(options, findings.out, err);
    EXPECT_TRUE(report.has_value());
    Status written =
        report.value()->Write(part.value().Findings, part.value().Sums);
    const std::string_view coverage[] = {bucket.value().Coverage};
    ending.Status = written
                        ? report.value()->Finish(part.value().Sums, coverage)
                        : report.value()->Fail(written.error());
  }
  ending.Err = withoutTiming(ending.Err);
  return ending;
}

// Standard output that cannot be written ends the command and the parts'
// report alike: the disclosed lists no ledger has, the failure, then the
// summary with the screens' lines, as the command has always ended.
TEST(AuditEnding, EveryFaceEndsAlikeWhenFindingsCannotBeWritten) {
  TempDir dir;
  const std::string disclosed = dir.Write(
      "rates.json", R"([{"weights":"1:10,2:30","rates":{"1":0.25}}])");
  const std::string ledger =
      std::string(LV_SOURCE_DIR) + "/examples/ledger.jsonl";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--disclosed=" + disclosed, ledger},
        std::vector<std::string>{"--all", "--odds=" + dir.Path("o.jsonl"),
                                 ledger}}) {
    SCOPED_TRACE(args.front());
    const Ending command = commandEnding(args);
    const Ending parted = partedEnding(args);
    EXPECT_EQ(command.Status, kAuditFailed);
    EXPECT_EQ(parted.Status, kAuditFailed);
    EXPECT_EQ(parted.Err, command.Err);
    EXPECT_NE(command.Err.find("lottery_audit: write standard output: no "
                               "space left on device\n"),
              std::string::npos)
        << command.Err;
    EXPECT_NE(command.Err.find("statistical tests"), std::string::npos);
  }
  const Ending command = commandEnding({"--disclosed=" + disclosed, ledger});
  EXPECT_EQ(command.Err.rfind("lottery_audit: disclosed list 1 (\"1:10,2:30\") "
                              "is in no ledger\nlottery_audit: write standard "
                              "output: ",
                              0),
            0u)
      << command.Err;
  // The odds file of a failed audit is not moved into place.
  EXPECT_EQ(access((dir.Path("o.jsonl")).c_str(), F_OK), -1);
}

// The outcome's failure line is the line the audit wrote to say why, the
// first or the last of its messages.
TEST(AuditEnding, OutcomeNamesTheLineThatSaysWhy) {
  TempDir dir;
  const std::string ledger =
      std::string(LV_SOURCE_DIR) + "/examples/ledger.jsonl";
  const std::string missing = dir.Path("no_such.jsonl");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string failure;  // "" when it ends well
    bool last;            // the failure is the last line written
    bool refuseCommit = false;
  };
  const Case cases[] = {
      {{ledger}, 1, "", false},
      {{ledger, missing},
       kAuditFailed,
       "lottery_audit: open " + missing + ": no such file or directory",
       false},
      {{"--odds=" + ledger, ledger},
       kAuditFailed,
       "lottery_audit: " + ledger + " is the same file as input " + ledger,
       false},
      {{"--bogus", ledger},
       kAuditFailed,
       "flag provided but not defined: -bogus",
       false},
      // Refused once the summary is written.
      {{"--odds=" + dir.Path("o.jsonl"), ledger},
       kAuditFailed,
       "lottery_audit: the audit was stopped",
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::string findings, err;
    AuditOutcome outcome;
    {
      Output out(&findings), errors(&err);
      AuditControl control;
      if (c.refuseCommit) control.MayCommit = [] { return false; };
      outcome = runAuditOutcome(c.args, out, errors, control);
    }
    EXPECT_EQ(outcome.Status, c.status);
    const std::vector<std::string> lines = splitLines(err);
    ASSERT_FALSE(lines.empty());
    if (c.status != kAuditFailed) {
      EXPECT_EQ(outcome.Failure, "");
      continue;
    }
    EXPECT_EQ(outcome.Failure, c.failure);
    EXPECT_EQ(outcome.Failure, c.last ? lines.back() : lines.front()) << err;
  }
}

}  // namespace
}  // namespace lottery_verifier

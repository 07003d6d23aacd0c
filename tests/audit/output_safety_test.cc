// What the tools write never destroys evidence and never fails in silence:
// outputs that are inputs are refused, the odds file is replaced only by a
// finished audit, and a failed write to standard output ends with status 2.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/io/output.h"

extern char** environ;

namespace lottery_verifier {
namespace {

const std::string kLedger =
    std::string(LV_SOURCE_DIR) + "/examples/ledger.jsonl";
const std::string kOddsLedger =
    std::string(LV_SOURCE_DIR) + "/examples/odds_ledger.jsonl";
const std::string kDisclosed =
    std::string(LV_SOURCE_DIR) + "/examples/rates/disclosed.json";

// Runs `command` in bash; returns its exit status (128 + N for signal N).
int shell(const std::string& command) {
  const int raw = std::system(("bash -c " + shellQuote(command)).c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> filesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputSafety, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string ledger = dir.Write("L.jsonl", readWhole(kLedger));
  const std::string disclosed = dir.Write("d.json", readWhole(kDisclosed));
  ASSERT_EQ(::link(ledger.c_str(), dir.Path("hard.jsonl").c_str()), 0);
  ASSERT_EQ(::symlink(ledger.c_str(), dir.Path("soft.jsonl").c_str()), 0);
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const Case cases[] = {
      {{"--odds=" + ledger, ledger},
       ledger + " is the same file as input " + ledger},
      {{"--odds=" + dir.Path("hard.jsonl"), ledger},
       dir.Path("hard.jsonl") + " is the same file as input " + ledger},
      {{"--odds=" + dir.Path("soft.jsonl"), dir.Path("hard.jsonl")},
       dir.Path("soft.jsonl") + " is the same file as input " +
           dir.Path("hard.jsonl")},
      {{"--disclosed=" + disclosed, "--odds=" + disclosed, kOddsLedger},
       disclosed + " is the same file as input " + disclosed},
      {{"--odds=" + ledger, "-"}, ledger + " is the same file as input -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    const ProgramRun run = runProgram(dir, LV_AUDIT_BINARY, c.Args, ledger);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "lottery_audit: " + c.Message + "\n");
    EXPECT_EQ(readWhole(ledger), readWhole(kLedger));
    EXPECT_EQ(readWhole(disclosed), readWhole(kDisclosed));
  }
  // Findings appended to the ledger being read would be read again.
  EXPECT_EQ(
      shell(shellQuote(LV_AUDIT_BINARY) + " --quiet " + shellQuote(ledger) +
            " >>" + shellQuote(ledger) + " 2>" + shellQuote(dir.Path("err"))),
      2);
  EXPECT_EQ(readWhole(dir.Path("err")),
            "lottery_audit: standard output is the same file as input " +
                ledger + "\n");
  EXPECT_EQ(readWhole(ledger), readWhole(kLedger));
}

// Two outputs written to one file would keep only the last: the odds
// under the charts, or the findings under the odds. Whether the file is
// there yet or not, the run is refused before anything is written.
TEST(OutputSafety, OutputsThatAreOneFileAreRefused) {
  TempDir dir;
  const std::string old = dir.Write("old.jsonl", "old\n");
  ASSERT_EQ(::symlink(old.c_str(), dir.Path("link.jsonl").c_str()), 0);
  ASSERT_EQ(::link(old.c_str(), dir.Path("hard.jsonl").c_str()), 0);
  const std::string fresh = dir.Path("new.jsonl");
  const std::string out = dir.Path("run.out");  // standard output's file
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const Case cases[] = {
      {{"--odds=" + fresh, "--charts=" + fresh},
       fresh + " is the same file as output " + fresh},
      {{"--odds=" + fresh, "--charts=" + dir.Path("./new.jsonl")},
       dir.Path("./new.jsonl") + " is the same file as output " + fresh},
      {{"--charts=" + old, "--odds=" + old},
       old + " is the same file as output " + old},
      {{"--odds=" + dir.Path("link.jsonl"), "--charts=" + old},
       old + " is the same file as output " + dir.Path("link.jsonl")},
      {{"--odds=" + dir.Path("hard.jsonl"),
        "--charts=" + dir.Path("link.jsonl")},
       dir.Path("link.jsonl") + " is the same file as output " +
           dir.Path("hard.jsonl")},
      {{"--odds=" + out}, out + " is the same file as standard output"},
      {{"--odds=" + fresh, "--charts=" + out},
       out + " is the same file as standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args = c.Args;
    args.push_back(kOddsLedger);
    const ProgramRun run = runProgram(dir, LV_AUDIT_BINARY, args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "lottery_audit: " + c.Message + "\n");
    EXPECT_EQ(readWhole(old), "old\n");
    EXPECT_EQ(filesIn(dir),
              (std::vector<std::string>{"hard.jsonl", "link.jsonl", "old.jsonl",
                                        "run.err", "run.out"}));
  }
  // The odds through /dev/stdout into the pipe that has the findings.
  EXPECT_EQ(shell(shellQuote(LV_AUDIT_BINARY) + " --odds=/dev/stdout " +
                  shellQuote(kOddsLedger) + " 2>" +
                  shellQuote(dir.Path("err")) + " | cat >" +
                  shellQuote(dir.Path("out")) + "; exit ${PIPESTATUS[0]}"),
            2);
  EXPECT_EQ(readWhole(dir.Path("err")),
            "lottery_audit: /dev/stdout is the same file as standard output\n");
  EXPECT_EQ(readWhole(dir.Path("out")), "");
  // A device that keeps nothing may take both, and distinct names are
  // written as asked.
  const ProgramRun discarded = runProgram(
      dir, LV_AUDIT_BINARY,
      {"--quiet", "--odds=/dev/null", "--charts=/dev/null", kOddsLedger});
  EXPECT_EQ(discarded.Status, 0) << discarded.Err;
  const ProgramRun apart =
      runProgram(dir, LV_AUDIT_BINARY,
                 {"--quiet", "--odds=" + fresh,
                  "--charts=" + dir.Path("charts.jsonl"), kOddsLedger});
  EXPECT_EQ(apart.Status, 0) << apart.Err;
  EXPECT_EQ(readWhole(fresh).substr(0, 12), "{\"weights\":\"");
  EXPECT_NE(readWhole(dir.Path("charts.jsonl")), readWhole(fresh));
}

TEST(OutputSafety, TheOddsFileIsReplacedOnlyWhenTheAuditCompletes) {
  TempDir dir;
  const std::string odds = dir.Write("odds.jsonl", "old\n");
  ASSERT_EQ(::chmod(odds.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(odds.c_str(), dir.Path("link.jsonl").c_str()), 0);

  // A ledger that cannot be read fails the audit: the old odds stay.
  ProgramRun run = runProgram(
      dir, LV_AUDIT_BINARY,
      {"--quiet", "--odds=" + odds, kOddsLedger, dir.Path("missing.jsonl")});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(readWhole(odds), "old\n");
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"link.jsonl", "odds.jsonl",
                                                    "run.err", "run.out"}));

  // A charts file that cannot be written fails the audit: the odds file,
  // written before it, stays as it was too.
  run = runProgram(
      dir, LV_AUDIT_BINARY,
      {"--quiet", "--odds=" + odds, "--charts=/dev/full", kOddsLedger});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err,
            "lottery_audit: write /dev/full: no space left on device\n");
  EXPECT_EQ(readWhole(odds), "old\n");
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"link.jsonl", "odds.jsonl",
                                                    "run.err", "run.out"}));

  // A finished audit replaces the file a link names, keeping its mode.
  run =
      runProgram(dir, LV_AUDIT_BINARY,
                 {"--quiet", "--odds=" + dir.Path("link.jsonl"), kOddsLedger});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(readWhole(odds).substr(0, 12), "{\"weights\":\"");
  struct stat info;
  ASSERT_EQ(::lstat(dir.Path("link.jsonl").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(odds.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Runs an audit of standard input with --odds=`odds` and --charts=`charts`
// in `dir`, feeds it one ledger, and ends it with `signalNumber` while it
// waits for more.
void interruptAudit(const TempDir& dir, const std::string& odds,
                    const std::string& charts, int signalNumber) {
  int feed[2];
  ASSERT_EQ(::pipe(feed), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
  posix_spawn_file_actions_addclose(&actions, feed[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = LV_AUDIT_BINARY;
  std::string oddsArg = "--odds=" + odds;
  std::string chartsArg = "--charts=" + charts;
  std::string input = "-";
  char* argv[] = {program.data(), oddsArg.data(), chartsArg.data(),
                  input.data(), nullptr};
  // The signals act as they do by default, whatever this process does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  ASSERT_EQ(
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ),
      0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(feed[0]);
  // The audit is under way, its files open beside the old ones.
  const std::string line = readWhole(kOddsLedger);
  ASSERT_EQ(::write(feed[1], line.data(), line.size()),
            static_cast<ssize_t>(line.size()));
  // Its temporary files beside the old ones, however long a loaded machine
  // takes to make them; unless it ended first.
  int status = 0;
  pid_t ended = 0;
  while (filesIn(dir).size() < 4 && ended == 0) {
    ::usleep(10000);
    ended = ::waitpid(pid, &status, WNOHANG);
  }
  ASSERT_EQ(ended, 0) << "the audit ended before it made its files";
  ::kill(pid, signalNumber);
  ::waitpid(pid, &status, 0);
  ::close(feed[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
}

TEST(OutputSafety, AnInterruptedOrKilledAuditLeavesTheOldFiles) {
  TempDir dir;
  const std::string odds = dir.Write("odds.jsonl", "old\n");
  const std::string charts = dir.Write("charts.jsonl", "old\n");
  for (int signalNumber : {SIGINT, SIGTERM}) {
    interruptAudit(dir, odds, charts, signalNumber);
    EXPECT_EQ(readWhole(odds), "old\n");
    EXPECT_EQ(readWhole(charts), "old\n");
    // Neither new file is left beside its old one.
    EXPECT_EQ(filesIn(dir),
              (std::vector<std::string>{"charts.jsonl", "odds.jsonl"}));
  }
  // Killed, it can remove nothing: the new files stay beside the old.
  interruptAudit(dir, odds, charts, SIGKILL);
  EXPECT_EQ(readWhole(odds), "old\n");
  EXPECT_EQ(readWhole(charts), "old\n");
}

TEST(OutputSafety, AFailedWriteToStandardOutputEndsWithStatus2) {
  TempDir dir;
  const std::string err = dir.Path("err");
  EXPECT_EQ(shell(shellQuote(LV_AUDIT_BINARY) + " --quiet --all " +
                  shellQuote(kLedger) + " >/dev/full 2>" + shellQuote(err)),
            2);
  EXPECT_EQ(readWhole(err),
            "lottery_audit: write standard output: no space left on device\n");
  // The odds of an audit whose findings were lost are not written either.
  const std::string odds = dir.Write("odds.jsonl", "old\n");
  EXPECT_EQ(shell(shellQuote(LV_AUDIT_BINARY) + " --quiet --odds=" +
                  shellQuote(odds) + " " + shellQuote(kOddsLedger) + " " +
                  shellQuote(kLedger) + " >/dev/full 2>/dev/null"),
            2);
  EXPECT_EQ(readWhole(odds), "old\n");

  EXPECT_EQ(
      shell(shellQuote(LV_VERIFIER_BINARY) + " verify-file --path " +
            shellQuote(std::string(LV_SOURCE_DIR) + "/examples/ichiban.json") +
            " >/dev/full 2>" + shellQuote(err)),
      2);
  EXPECT_EQ(readWhole(err),
            "lottery_verifier: write standard output: no space left on "
            "device\n");
}

TEST(OutputSafety, AClosedPipeEndsTheAuditBySigpipeOrWithStatus2) {
  TempDir dir;
  std::string ledger;
  for (int k = 0; k < 4000; ++k) ledger += readWhole(kLedger);
  const std::string path = dir.Write("big.jsonl", ledger);
  const std::string run = shellQuote(LV_AUDIT_BINARY) + " --quiet --all " +
                          shellQuote(path) + " 2>" +
                          shellQuote(dir.Path("err")) +
                          " | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}";
  EXPECT_EQ(shell(run), 128 + SIGPIPE);
  // Where the signal is ignored, the failed write is reported.
  EXPECT_EQ(shell("trap '' PIPE; " + run), 2);
  EXPECT_EQ(readWhole(dir.Path("err")),
            "lottery_audit: write standard output: broken pipe\n");
}

TEST(OutputSafety, MessagesQuotingAFileNameAreTerminalSafe) {
  TempDir dir;
  // A name that would clear the screen, and a .gz file that is not gzip.
  const std::string missing = dir.Path("x\x1b[2J.jsonl");
  const std::string notGzip = dir.Write("y\xe2\x80\xae.gz", "plain\n");
  struct Case {
    std::string Ledger;
    std::string Message;
  };
  const Case cases[] = {
      {missing,
       "open " + dir.Path("x\\x1b[2J.jsonl") + ": no such file or directory"},
      {notGzip, "read " + dir.Path("y\\u202e.gz") + ": not in gzip format"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    {
      Output outText(&out), errText(&err, /*terminal=*/true);
      EXPECT_EQ(runAudit(std::vector<std::string>{"--quiet", c.Ledger}, outText,
                         errText),
                2);
    }
    EXPECT_EQ(err, "lottery_audit: " + c.Message + "\n");
  }
}

}  // namespace
}  // namespace lottery_verifier

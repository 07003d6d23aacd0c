/*
 * Passes command-line arguments to the audit and cluster option parsers and checks the settings,
 * help text and error messages that come back. The first test walks the option rows themselves, so
 * a new row with a default is tried without a change here, while the second holds literal texts
 * that must change along with the wording. Each parse gets a fresh option set and fresh settings,
 * so no case sees values left by another.
 */
#include "tools/lottery_verifier/audit/options/audit_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

// Every setting that an option sets.
void expectSameSettings(const AuditOptions& a, const AuditOptions& b) {
  // A setting without a line here would let a wrong shown default pass unnoticed, so a new option
  // needs its field compared too.
  EXPECT_EQ(a.All, b.All);
  EXPECT_EQ(a.Quiet, b.Quiet);
  EXPECT_EQ(a.HashOf, b.HashOf);
  EXPECT_EQ(a.OddsPath, b.OddsPath);
  EXPECT_EQ(a.ChartsPath, b.ChartsPath);
  EXPECT_EQ(a.Alpha, b.Alpha);
  EXPECT_EQ(a.DisclosedPath, b.DisclosedPath);
  EXPECT_EQ(a.RateTolerance, b.RateTolerance);
  EXPECT_EQ(a.TableBudget, b.TableBudget);
  EXPECT_EQ(a.Screens, b.Screens);
  EXPECT_EQ(a.Windows.Seconds, b.Windows.Seconds);
  EXPECT_EQ(a.Windows.Lines, b.Windows.Lines);
}

// The default that the listing shows for an option is the one the audit
// uses: given as a value, it changes nothing.
TEST(AuditOptionRows, ShownDefaultsAreTheDefaults) {
  const AuditOptions defaults;
  for (const OptionRow<AuditOptions>& row : auditOptionRows()) {
    // A flag, or a row that shows no default, gives no value to pass back.
    if (row.KindName == "flag" || row.Default.empty()) continue;
    // A set of names shows its default as "all: a, b"; given, it is a list.
    std::string value = row.Default;
    if (value.starts_with("all: ")) {
      value = value.substr(5);
      // Turns "a, b" into "a,b". Each pass removes one space, so the search from the start ends
      // once no ", " is left.
      for (std::size_t at; (at = value.find(", ")) != std::string::npos;) {
        value.replace(at, 2, ",");
      }
    }
    SCOPED_TRACE(row.Def.Name + "=" + value);
    const std::vector<std::string> args = {"--" + row.Def.Name + "=" + value,
                                           "x.jsonl"};
    AuditOptions options;
    OptionSet set = auditOptionSet();
    Result<ParseOutcome> parsed = parseAuditOptions(args, set, &options);
    // A refused default ends the whole test at that row, and the trace names it.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message;
    expectSameSettings(options, defaults);
  }
  const ClusterOptions cluster;
  for (const OptionRow<ClusterOptions>& row : clusterOptionRows()) {
    if (row.Default.empty()) continue;
    SCOPED_TRACE(row.Def.Name);
    // The ledger name is needed, since the cluster's parser refuses arguments that name none.
    const std::vector<std::string> args = {
        "--" + row.Def.Name + "=" + row.Default, "x.jsonl"};
    AuditOptions options;
    ClusterOptions given;
    OptionSet set = clusterOptionSet();
    ASSERT_TRUE(parseClusterOptions(args, set, &options, &given).has_value());
    EXPECT_EQ(given.BlockBytes, cluster.BlockBytes);
    EXPECT_EQ(given.Scheduler, cluster.Scheduler);
  }
}

// The cluster's own entries and messages, as the cluster printed them
// before they became rows; the audit's are in audit_command_test.cc.
TEST(AuditOptionRows, ClusterOptionsKeepTheirWords) {
  std::string listing;
  {
    // The block destroys err before listing is read, so text it might hold until then is not
    // missed.
    Output err(&listing);
    clusterOptionSet().PrintListing(err);
  }
  EXPECT_TRUE(listing.starts_with("Usage of lottery_verifier.cluster:\n"));
  EXPECT_NE(listing.find("  -blocksize string\n"
                         "    \tBytes of a ledger per part, with an optional "
                         "K, M or G suffix, at least 1M (default 64M; a .gz "
                         "ledger is one part)\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  -scheduler string\n"
                         "    \tAddress of the cluster's scheduler (default: "
                         "a cluster of this machine, a worker process per "
                         "core)\n"),
            std::string::npos)
      << listing;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The last two rows each carry two faults. Since 1K alone is refused in the second row, they
  // settle which fault is reported.
  const Case cases[] = {
      {{"--scheduler=", "x"},
       "invalid value \"\" for flag -scheduler: must be the address of a "
       "scheduler"},
      {{"--blocksize=1K", "x"},
       "invalid value \"1K\" for flag -blocksize: must be at least 1M"},
      {{"--blocksize=", "x"},
       "invalid value \"\" for flag -blocksize: must be a number of bytes, "
       "with an optional K, M or G suffix"},
      // The audit's options and the ledgers come first.
      {{"--blocksize=1K", "--alpha=3", "x"},
       "invalid value \"3\" for flag -alpha: must be a number from 0 to 1"},
      {{"--blocksize=1K"},
       "no ledger given: name one or more files, or - for standard input"},
  };
  for (const Case& c : cases) {
    // Three rows start with --blocksize=1K, so the trace alone does not tell them apart; the
    // expected message does.
    SCOPED_TRACE(c.args[0]);
    AuditOptions options;
    ClusterOptions cluster;
    OptionSet set = clusterOptionSet();
    Result<ParseOutcome> parsed =
        parseClusterOptions(c.args, set, &options, &cluster);
    // Must stop here on success, as there is then no error to read.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().Message, c.message);
  }
}

}  // namespace
}  // namespace lottery_verifier

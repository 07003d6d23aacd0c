// The tool's users run it on parameters handed to them by the server they
// are checking: large lists, numbers at the 64-bit limits and names with any
// byte must all be reported, never crash.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/captured_streams.h"
#include "tools/lottery_verifier/verifier/cli.h"

namespace lottery_verifier {
namespace {

// Sixty-four hex digits, so 32 bytes once decoded.
const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// Runs the command line inside the test process, so a crash would end the test binary itself. The
// million-entry lists passed as one argument never meet the system's limit on argument length.
Outcome run(std::vector<std::string> args) {
  return captureStreams(
      [&](Output& out, Output& err) { return runCommandLine(args, out, err); });
}

// A reward list of `n` entries "i:Name i:1".
std::string manyRewards(int n) {
  std::string list;
  for (int i = 1; i <= n; ++i) {
    // Each entry ends in a comma, the last one too: n = 2 gives "1:Name 1:1,2:Name 2:1,". The
    // exact totals expected below therefore also require that the empty piece after the last comma
    // adds no reward.
    list += std::to_string(i) + ":Name " + std::to_string(i) + ":1,";
  }
  return list;
}

class HostileInput : public ::testing::Test {
 protected:
  // Also runs after a failed ASSERT, so the receipt does not outlive its test. path_ stays empty
  // in tests that write none.
  void TearDown() override {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  std::string writeReceipt(const std::string& content) {
    // The process id keeps test processes running at the same time apart. Within one process the
    // path is the same each time, so a second call replaces the first receipt.
    path_ = ::testing::TempDir() + "hostile_receipt_" +
            std::to_string(getpid()) + ".json";
    // The stream is a temporary, destroyed at the end of this statement. That closes the file, so
    // the content is complete before the path is handed on.
    std::ofstream(path_, std::ios::binary) << content;
    return path_;
  }
  std::string path_;
};

TEST_F(HostileInput, MillionEntryListsFromAReceipt) {
  const std::string list = manyRewards(1'000'000);
  // Every entry has count 1, so the pool has 1000000 slots and slot_index 1000000 is the last
  // valid one.
  Outcome ichiban =
      run({"verify-file", "--path",
           writeReceipt(R"({"mode":"ichiban","seed":")" + kSeed +
                        R"(","issue_id":7,"slot_index":1000000,"rewards":")" +
                        list + "\"}")});
  EXPECT_NE(
      ichiban.Out.find("Values      : 1000000 unique items expanded\n"
                       "----------------------------------------\n"
                       "Total Slots: 1000000\nUser Selected Slot: 1000000\n"),
      std::string::npos)
      << ichiban.Out.substr(0, 600);
  EXPECT_NE(ichiban.Out.find("VERIFIED RESULT: Reward ID = "),
            std::string::npos);

  // Overwrites the ichiban receipt, which is no longer needed as its run has returned. The same
  // list now serves as weights of 1 each, adding up to 1000000.
  Outcome unlimited = run(
      {"verify-file", "--path",
       writeReceipt(R"({"mode":"unlimited","seed":")" + kSeed +
                    R"(","issue_id":7,"user_id":8,"salt":"00","weights":")" +
                    list + "\"}")});
  EXPECT_NE(unlimited.Out.find("Total Weight: 1000000\n"), std::string::npos);
  EXPECT_NE(unlimited.Out.find("VERIFIED RESULT: Reward ID = "),
            std::string::npos);
}

TEST_F(HostileInput, MillionEntryTableNamesEverySlot) {
  Outcome table = run({"inspect-ichiban", "--seed", kSeed, "--issue", "7",
                       "--rewards", manyRewards(1'000'000)});
  ASSERT_EQ(table.Status, 0);
  // One row per slot between the table's rules, each naming its own entry.
  std::size_t rows = 0;
  for (std::size_t at = table.Out.find(" | Name "); at != std::string::npos;
       at = table.Out.find(" | Name ", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 1'000'000u);
}

TEST_F(HostileInput, NumbersAtTheLimits) {
  Outcome r = run({"inspect-ichiban", "--seed", kSeed, "--issue",
                   "-9223372036854775808", "--rewards",
                   "-9223372036854775808:1,9223372036854775807:1"});
  EXPECT_NE(r.Out.find("Issue ID    : -9223372036854775808\n"),
            std::string::npos);
  // An entry without a name is shown as "Item-" plus its ID, hence the two hyphens before the
  // negative one.
  EXPECT_NE(r.Out.find(" | -9223372036854775808 | Item--9223372036854775808\n"),
            std::string::npos);
  EXPECT_NE(r.Out.find(" | 9223372036854775807 | Item-9223372036854775807\n"),
            std::string::npos);

  // One count at the int64 maximum, one too long for 64 bits, and three whose sum is beyond int64.
  // Both commands must refuse each of them by the pool limit.
  for (const char* counts :
       {"1:9223372036854775807", "1:99999999999999999999999,2:1",
        "1:9223372036854775807,2:9223372036854775807,3:9223372036854775807"}) {
    SCOPED_TRACE(counts);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"verify-ichiban", "--slot", "1"},
          std::vector<std::string>{"inspect-ichiban"}}) {
      std::vector<std::string> full = args;
      full.insert(full.end(),
                  {"--seed", kSeed, "--issue", "1", "--rewards", counts});
      Outcome big = run(full);
      EXPECT_NE(big.Out.find("Verification FAILED: pool of "),
                std::string::npos);
      EXPECT_NE(big.Out.find(" slots exceeds the limit of "),
                std::string::npos);
    }
  }
  // Weights have no such limit: their sum wraps at 64 bits. 2 * (2^63 - 1) + 3 = 2^64 + 1, which
  // leaves 1.
  Outcome weights = run({"verify-unlimited", "--seed", kSeed, "--issue", "1",
                         "--user", "1", "--salt", "00", "--weights",
                         "1:9223372036854775807,2:9223372036854775807,3:3"});
  EXPECT_NE(weights.Out.find("Total Weight: 1\n"), std::string::npos);
}

TEST_F(HostileInput, NamesWithEveryByteArePrintedAsGiven) {
  std::string name;
  for (int b = 1; b < 256; ++b) {
    // Comma and colon separate entries and fields, so a name cannot hold them. Newline and
    // carriage return stay in, so the row expected below itself spans several lines.
    if (b != ',' && b != ':') name += static_cast<char>(b);
  }
  Outcome r = run({"inspect-ichiban", "--seed", kSeed, "--issue", "1",
                   "--rewards", "5:" + name + ":2"});
  // Count 2 makes both slots the same reward, so the rows are known whatever the shuffle does.
  EXPECT_NE(r.Out.find("1          | 5          | " + name + "\n"),
            std::string::npos);
  EXPECT_NE(r.Out.find("2          | 5          | " + name + "\n"),
            std::string::npos);
  Outcome v = run({"verify-ichiban", "--seed", kSeed, "--issue", "1", "--slot",
                   "2", "--rewards", "5:" + name + ":2"});
  EXPECT_NE(v.Out.find("Result Reward: [5] " + name + "\n"), std::string::npos);
}

}  // namespace
}  // namespace lottery_verifier

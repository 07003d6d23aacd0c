/*
 * Checks that the two ichiban reports agree: the table that lists all slots, and the single-slot
 * draw. The table is printed once per case and its reward IDs are read back from the text; then
 * each slot is drawn on its own, and both the printed result and the returned one must equal the
 * ID in that row.
 */
#include "tools/lottery_verifier/verifier/report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// The "REWARD ID" column of each row of an inspection table.
std::vector<std::string> tableIds(const std::string& report) {
  std::vector<std::string> ids;
  std::istringstream lines(report);
  std::string line;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.rfind("SLOT (NO.)", 0) == 0) {
      inTable = true;
      std::getline(lines, line);  // the rule under the head
      continue;
    }
    // Skips what comes before the table head and the "====" rules; any other line after the head
    // is taken for a row.
    if (!inTable || line.rfind("====", 0) == 0) continue;
    // The ID starts after the first " | " and ends at the next space: "1          | 5          |
    // Gold" gives "5".
    std::size_t id = line.find(" | ") + 3;
    ids.push_back(line.substr(id, line.find(' ', id) - id));
  }
  return ids;
}

TEST(InspectIchiban, EveryRowShowsTheRewardOfItsSlot) {
  struct Case {
    std::string seed;
    std::int64_t issue;
    std::string rewards;
  };
  const Case cases[] = {
      {kSeed, 2005, "101:2,102:5,103:20"},
      {"00", -9, "1:Gold:1,2:0,3:Silver:4,-4:-2,5:30"},
      {"AB", 1, "7:1"},
      {kSeed.substr(0, 10), 123456789, "1:100,2:1,3:1,4:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rewards);
    std::string table;
    {
      Output out(&table);
      runInspectIchiban(out, c.seed, c.issue, c.rewards);
    }
    std::vector<std::string> ids = tableIds(table);
    ASSERT_FALSE(ids.empty()) << table;
    for (std::size_t k = 1; k <= ids.size(); ++k) {
      std::string report;
      // Stays 0 if the draw fails. No case uses ID 0, so a failed draw cannot pass the last check.
      std::int64_t returned = 0;
      {
        Output out(&report);
        Result<DrawResult> drawn = runIchiban(
            out, c.seed, c.issue, static_cast<std::int64_t>(k), c.rewards);
        if (drawn.has_value()) returned = drawn.value().RewardID;
      }
      // The newline ends the match, or ID 1 would also be found in "Reward ID = 10".
      EXPECT_NE(
          report.find("VERIFIED RESULT: Reward ID = " + ids[k - 1] + "\n"),
          std::string::npos)
          << "slot " << k << "\n"
          << report;
      // The result returned is the one the report shows.
      EXPECT_EQ(std::to_string(returned), ids[k - 1]) << "slot " << k;
    }
  }
}

}  // namespace
}  // namespace lottery_verifier

// The record comparer's ichiban tables under a budget of bytes: dropped least
// recently used first, built again when their issues are claimed again, and
// the rewards the same as with every table kept.

#include "tools/lottery_verifier/audit/ledger/record_comparer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"

namespace lottery_verifier {
namespace {

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
// Issues 7001 to 7003 shuffle 1,000 slots (a table of 1,000 bytes, built at
// the first claim); issue 7004 shuffles 70,000 (its table, larger than the
// budget below, is built from the second claim on).
const std::string kSmallList = "1:100,2:300,3:600";
const std::string kLargeList = "1:10000,2:20000,3:40000";

struct Claim {
  std::int64_t Issue;
  std::int64_t Slot;
  // The reward of the slot, from Python's hmac module: the shuffle of
  // bench/make_ledger.py's table() with bytes.fromhex(kSeed), the issue
  // and the list, read at position Slot - 1.
  std::int64_t Reward;
};

std::string ledgerLine(const Claim& claim) {
  return R"({"mode":"ichiban","seed":")" + kSeed + R"(","issue_id":)" +
         std::to_string(claim.Issue) + R"(,"slot_index":)" +
         std::to_string(claim.Slot) + R"(,"rewards":")" +
         (claim.Issue == 7004 ? kLargeList : kSmallList) + "\"}\n";
}

// A budget of 2,500 bytes keeps two small tables. Each batch is admitted
// and resolved in turn, as the audit does; the counts after each batch
// follow from dropping the table used longest ago.
TEST(RecordComparer, TablesOverTheBudgetAreDroppedAndBuiltAgain) {
  struct Batch {
    std::string name;
    std::vector<Claim> claims;
    bool waits;  // a claim waits for Resolve
    std::uint64_t tablesBuilt, slotsShuffled, tableBytes;
  };
  const Batch batches[] = {
      {"three small tables: the first one built is dropped",
       {{7001, 1, 3}, {7002, 2, 2}, {7003, 3, 2}},
       true,
       3,
       3000,
       2000},
      {"7002 kept; 7001 built again, 7003 dropped",
       {{7002, 1000, 3}, {7001, 500, 3}},
       true,
       4,
       4000,
       2000},
      {"7001 kept: resolved as it is admitted",
       {{7001, 777, 2}},
       false,
       4,
       4000,
       2000},
      {"7003 built again, 7002 (used longest ago) dropped",
       {{7003, 999, 2}},
       true,
       5,
       5000,
       2000},
      {"a large pool's first claim is traced",
       {{7004, 1, 2}},
       true,
       5,
       5000,
       2000},
      {"a table larger than the budget is built alone, used and dropped",
       {{7004, 35000, 2}, {7004, 70000, 3}, {7003, 779, 1}},
       true,
       6,
       75000,
       0},
      {"the large table again, then a small one in its place",
       {{7004, 12345, 3}, {7002, 778, 1}, {7004, 4, 2}},
       true,
       8,
       146000,
       1000},
  };
  RecordComparer comparer(2500);
  LineChecker checker(SeedHashOf::kText);
  std::uint64_t line = 1;
  for (const Batch& batch : batches) {
    SCOPED_TRACE(batch.name);
    std::string text;
    for (const Claim& claim : batch.claims) text += ledgerLine(claim);
    std::vector<CheckedLine> lines;
    checker.StartBatch();
    line += checker.CheckChunk(text, line, &lines);
    ASSERT_EQ(lines.size(), batch.claims.size());
    comparer.Admit(0, lines);
    EXPECT_EQ(comparer.Unresolved(), batch.waits);
    comparer.Resolve();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      ASSERT_FALSE(lines[k].Invalid) << *lines[k].Invalid;
      EXPECT_EQ(lines[k].Expected, batch.claims[k].Reward)
          << "issue " << batch.claims[k].Issue << " slot "
          << batch.claims[k].Slot;
      EXPECT_FALSE(lines[k].DuplicateOf);
    }
    EXPECT_FALSE(comparer.Unresolved());
    EXPECT_EQ(comparer.TablesBuilt(), batch.tablesBuilt);
    EXPECT_EQ(comparer.SlotsShuffled(), batch.slotsShuffled);
    EXPECT_EQ(comparer.TableBytes(), batch.tableBytes);
  }
}

}  // namespace
}  // namespace lottery_verifier

namespace lottery_verifier {
namespace {

// When a table is due, as the comparer and the parts' resolution both decide
// it: a small pool's at its first claim, a larger one's at its second.
TEST(TableDue, SmallPoolsAtOnceLargerAtTheSecondClaim) {
  struct Case {
    std::uint64_t poolSize;
    std::uint64_t claims;
    bool due;
  };
  const Case cases[] = {
      {1, 0, false},
      {1, 1, true},
      {kSmallPool, 1, true},
      {kSmallPool + 1, 1, false},
      {kSmallPool + 1, 2, true},
      {std::uint64_t{1} << 40, 3, true},
      {kSmallPool + 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.poolSize) + " " + std::to_string(c.claims));
    EXPECT_EQ(tableDue(c.poolSize, c.claims), c.due);
  }
}

}  // namespace
}  // namespace lottery_verifier

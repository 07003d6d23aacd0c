// The players' table: each (player, list) has one entry, found again in a
// few probes of the index however the entries fall by players and lists.

#include "tools/lottery_verifier/audit/ledger/user_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

// An entry as the table asks of one: a player, a list and counts.
struct Counts {
  std::int64_t UserID = 0;
  std::uint32_t ListIndex = 0;
  std::uint64_t Draws = 0;
};

TEST(UserTable, AnyPlacementOfPlayersAndListsTakesFewProbes) {
  struct Case {
    std::string name;
    std::int64_t players;
    std::uint32_t lists;
    bool byList;  // entries made list by list rather than player by player
  };
  const Case cases[] = {
      {"one player of many lists", 1, 100000, false},
      {"many players of one list", 100000, 1, false},
      {"a square, player by player", 300, 300, false},
      {"a square, list by list", 300, 300, true},
      {"many lists of few players", 4, 20000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserTable<Counts> table;
    // The lists' keys are digests' bytes: random bits.
    std::mt19937_64 bits(11);
    for (std::uint32_t k = 0; k < c.lists; ++k) table.AddList(k, bits());
    auto each = [&](auto visit) {
      for (std::int64_t a = 0; a < (c.byList ? c.lists : c.players); ++a) {
        for (std::int64_t b = 0; b < (c.byList ? c.players : c.lists); ++b) {
          const std::int64_t player = c.byList ? b : a;
          const std::uint32_t list =
              static_cast<std::uint32_t>(c.byList ? a : b);
          visit(1000 + 7 * player, list);
        }
      }
    };
    std::vector<const Counts*> made;
    each([&](std::int64_t user, std::uint32_t list) {
      Counts& entry = table.Find(user, list);
      EXPECT_EQ(entry.Draws, 0u);
      ++entry.Draws;
      made.push_back(&entry);
    });
    const std::size_t entries = made.size();
    ASSERT_EQ(table.Size(), entries);
    std::size_t k = 0;
    each([&](std::int64_t user, std::uint32_t list) {
      Counts& entry = table.Find(user, list);
      ASSERT_EQ(&entry, made[k++]);  // entries stay where they were made
      EXPECT_EQ(entry.UserID, user);
      EXPECT_EQ(entry.ListIndex, list);
      EXPECT_EQ(entry.Draws, 1u);
    });
    EXPECT_EQ(table.Size(), entries);
    k = 0;
    table.ForEach([&](const Counts& entry) {
      EXPECT_EQ(&entry, made[k++]);  // in the order they were made
    });
    // At most half full, a well-mixed index takes about 1.5 probes to find
    // an entry and 2.5 to miss one; a player's entries probing from one
    // place take thousands.
    const double probes =
        static_cast<double>(table.Probes()) / static_cast<double>(2 * entries);
    EXPECT_LT(probes, 3.0);
  }
}

// Lists under one key are still lists apart: each player has an entry of
// each. Lists of either kind order weight lists first, then by number.
TEST(UserTable, ListsUnderOneKeyAreApart) {
  UserTable<Counts> table;
  for (std::uint32_t k = 0; k < 3; ++k) table.AddList(k, 100);
  for (std::uint32_t k = 0; k < 3; ++k) {
    for (std::int64_t user : {5, 6}) {
      Counts& entry = table.Find(user, k);
      EXPECT_EQ(entry.Draws, 0u);
      entry.Draws = 1;
    }
  }
  EXPECT_EQ(table.Size(), 6u);
  EXPECT_NE(&table.Find(5, 1), &table.Find(5, 2));
  EXPECT_EQ(table.Find(6, 2).ListIndex, 2u);
  EXPECT_EQ(table.Size(), 6u);
  EXPECT_LT((ListRef{ListKind::kWeights, 9}), (ListRef{ListKind::kPool, 0}));
  EXPECT_LT((ListRef{ListKind::kPool, 0}), (ListRef{ListKind::kPool, 1}));
}

}  // namespace
}  // namespace lottery_verifier

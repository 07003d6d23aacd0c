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
      {"pool lists and weight lists of few players", 4, 20000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserTable table;
    // The lists' keys are digests' bytes: random bits.
    std::mt19937_64 bits(11);
    std::vector<ListRef> lists;
    for (std::uint32_t k = 0; k < c.lists; ++k) {
      // With pool lists among them, numbered apart.
      const std::uint32_t pools = c.lists > 10000 ? k / 2 : 0;
      const ListRef list = (c.lists > 10000 && k % 2 == 1)
                               ? ListRef{ListKind::kPool, pools}
                               : ListRef{ListKind::kWeights, k - pools};
      table.AddList(list, bits());
      lists.push_back(list);
    }
    auto each = [&](auto visit) {
      for (std::int64_t a = 0; a < (c.byList ? c.lists : c.players); ++a) {
        for (std::int64_t b = 0; b < (c.byList ? c.players : c.lists); ++b) {
          const std::int64_t player = c.byList ? b : a;
          const std::uint32_t list =
              static_cast<std::uint32_t>(c.byList ? a : b);
          visit(1000 + 7 * player, lists[list]);
        }
      }
    };
    std::vector<const UserCounts*> made;
    each([&](std::int64_t user, ListRef list) {
      UserCounts& entry = table.Find(user, list);
      EXPECT_EQ(entry.Draws, 0u);
      ++entry.Draws;
      made.push_back(&entry);
    });
    const std::size_t entries = made.size();
    ASSERT_EQ(table.Size(), entries);
    std::size_t k = 0;
    each([&](std::int64_t user, ListRef list) {
      UserCounts& entry = table.Find(user, list);
      ASSERT_EQ(&entry, made[k++]);  // entries stay where they were made
      EXPECT_EQ(entry.UserID, user);
      EXPECT_EQ(entry.List(), list);
      EXPECT_EQ(entry.Draws, 1u);
    });
    EXPECT_EQ(table.Size(), entries);
    k = 0;
    table.ForEach([&](const UserCounts& entry) {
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

// A weight list and a pool list of one number are two lists, even under one
// key: each player has an entry of each, and the entries keep their kinds.
TEST(UserTable, ListsOfTheTwoKindsAreApartUnderOneNumber) {
  UserTable table;
  for (std::uint32_t k = 0; k < 3; ++k) {
    table.AddList({ListKind::kWeights, k}, 100 + k);
    table.AddList({ListKind::kPool, k}, 100 + k);
  }
  for (std::uint32_t k = 0; k < 3; ++k) {
    for (ListKind kind : {ListKind::kWeights, ListKind::kPool}) {
      for (std::int64_t user : {5, 6}) {
        UserCounts& entry = table.Find(user, {kind, k});
        EXPECT_EQ(entry.Draws, 0u);
        entry.Draws = 1;
      }
    }
  }
  EXPECT_EQ(table.Size(), 12u);
  const UserCounts& pool = table.Find(5, {ListKind::kPool, 1});
  EXPECT_EQ(pool.List(), (ListRef{ListKind::kPool, 1}));
  EXPECT_NE(&pool, &table.Find(5, {ListKind::kWeights, 1}));
  EXPECT_EQ(table.Size(), 12u);
  // Weight lists order before pool lists, then by number.
  EXPECT_LT((ListRef{ListKind::kWeights, 9}), (ListRef{ListKind::kPool, 0}));
  EXPECT_LT((ListRef{ListKind::kPool, 0}), (ListRef{ListKind::kPool, 1}));
}

}  // namespace
}  // namespace lottery_verifier

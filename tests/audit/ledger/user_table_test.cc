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
    std::vector<std::uint32_t> classes;
    for (std::uint32_t k = 0; k < c.lists; ++k) {
      // With pool lists among them, numbered apart.
      const std::uint32_t pools = c.lists > 10000 ? k / 2 : 0;
      const std::uint32_t cls =
          (c.lists > 10000 && k % 2 == 1) ? kPoolClass | pools : k - pools;
      table.AddClass(cls, bits());
      classes.push_back(cls);
    }
    auto each = [&](auto visit) {
      for (std::int64_t a = 0; a < (c.byList ? c.lists : c.players); ++a) {
        for (std::int64_t b = 0; b < (c.byList ? c.players : c.lists); ++b) {
          const std::int64_t player = c.byList ? b : a;
          const std::uint32_t list =
              static_cast<std::uint32_t>(c.byList ? a : b);
          visit(1000 + 7 * player, classes[list]);
        }
      }
    };
    std::vector<const UserCounts*> made;
    each([&](std::int64_t user, std::uint32_t cls) {
      UserCounts& entry = table.Find(user, cls);
      EXPECT_EQ(entry.Draws, 0u);
      ++entry.Draws;
      made.push_back(&entry);
    });
    const std::size_t entries = made.size();
    ASSERT_EQ(table.Size(), entries);
    std::size_t k = 0;
    each([&](std::int64_t user, std::uint32_t cls) {
      UserCounts& entry = table.Find(user, cls);
      ASSERT_EQ(&entry, made[k++]);  // entries stay where they were made
      EXPECT_EQ(entry.UserID, user);
      EXPECT_EQ(entry.Class, cls);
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

}  // namespace
}  // namespace lottery_verifier

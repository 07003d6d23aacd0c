// lucky-user: each player's top outcomes against the exact law of their
// draws (binomial per weight list, hypergeometric per run of claims in one
// ichiban issue), upper tail.

#include "tools/lottery_verifier/audit/screens/lucky_user.h"

#include <algorithm>
#include <span>
#include <utility>

#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/top_law.h"

namespace lottery_verifier {
namespace {

// Ends the player's last run of claims of a pool list.
void closeRun(PoolPlayer& user, std::vector<ClaimRun>& runs) {
  if (user.OneRun) {
    user.OneRun = false;  // the first run stays in FirstRun
  } else if (runLength(user.LastRun) >= 2) {
    runs.push_back({user.UserID, user.ListIndex, runLength(user.LastRun)});
  }
}

// Adds to `law` a player's claims from a pool list: a hypergeometric part
// per run of claims in one issue; `runs` are the player's closed runs of
// two or more claims of that list.
void addClaims(const PoolPlayer& user, const PoolScreens& pool,
               std::span<const ClaimRun> runs, TopLaw* law) {
  const std::uint64_t n = pool.PoolSize, k = pool.Top.Slots;
  std::uint64_t single = user.Draws;
  auto addRun = [&](std::uint64_t length) {
    law->AddHypergeometric(n, k, length);
    single -= length;
  };
  addRun(runLength(user.FirstRun));
  if (!user.OneRun) addRun(runLength(user.LastRun));
  for (const ClaimRun& run : runs) addRun(run.Length);
  if (single != 0) law->AddHypergeometric(n, k, 1, single);
}

// A player's entry of a list of either kind, as the walk orders them.
struct PlayerEntry {
  std::int64_t UserID = 0;
  ListRef List;
  std::uint64_t FirstRecord = 0;
  std::uint64_t Draws = 0;
  std::uint64_t Tops = 0;
  const PoolPlayer* Pool = nullptr;  // a pool list's entry, for its runs
};

// Walks the players of `book` in the order of their IDs: calls
// visit(made, law) for each, `made` holding the player's ID, first record,
// draws and top outcomes, and law() building the exact law of their top
// outcomes.
template <typename Visit>
void walkPlayers(const ScreenCounts& screenCounts, Visit visit) {
  std::vector<PlayerEntry> entries;
  entries.reserve(screenCounts.PlayerEntries());
  screenCounts.WeightPlayers().ForEach([&](const WeightPlayer& entry) {
    entries.push_back({entry.UserID, weightRef(entry.ListIndex),
                       entry.FirstRecord, entry.Draws, entry.Tops, nullptr});
  });
  screenCounts.PoolPlayers().ForEach([&](const PoolPlayer& entry) {
    entries.push_back({entry.UserID, poolRef(entry.ListIndex),
                       entry.FirstRecord, entry.Draws, entry.Tops, &entry});
  });
  auto byUser = [](const auto& a, const auto& b) {
    return std::pair(a.UserID, a.List) < std::pair(b.UserID, b.List);
  };
  std::sort(entries.begin(), entries.end(), byUser);
  std::vector<ClaimRun> runs = screenCounts.ClaimRuns();
  std::sort(runs.begin(), runs.end(), [](const ClaimRun& a, const ClaimRun& b) {
    return std::pair(a.UserID, a.List()) < std::pair(b.UserID, b.List());
  });
  std::size_t nextRun = 0;
  // The runs of entry `entry`, the next in order.
  auto runsOf = [&](const PlayerEntry& entry) {
    auto before = [&](std::size_t k) {
      return std::pair(runs[k].UserID, runs[k].List()) <
             std::pair(entry.UserID, entry.List);
    };
    while (nextRun < runs.size() && before(nextRun)) ++nextRun;
    std::size_t end = nextRun;
    while (end < runs.size() && runs[end].UserID == entry.UserID &&
           runs[end].List() == entry.List) {
      ++end;
    }
    const std::span<const ClaimRun> of(runs.data() + nextRun, end - nextRun);
    nextRun = end;
    return of;
  };
  for (std::size_t from = 0, to; from < entries.size(); from = to) {
    ScreenTest made;
    made.Kind = FindingKind::kLuckyUser;
    made.UserID = entries[from].UserID;
    made.Place = entries[from].FirstRecord;
    for (to = from; to < entries.size() && entries[to].UserID == made.UserID;
         ++to) {
      made.Place = std::min(made.Place, entries[to].FirstRecord);
      made.Count += entries[to].Draws;
      made.Top += entries[to].Tops;
    }
    visit(made, [&] {
      TopLaw law;
      for (std::size_t e = from; e < to; ++e) {
        const PlayerEntry& entry = entries[e];
        if (entry.Pool == nullptr) {
          law.AddBinomial(
              entry.Draws,
              screenCounts.WeightLists()[entry.List.Index].Top.Probability);
        } else {
          addClaims(*entry.Pool, screenCounts.Pools()[entry.List.Index],
                    runsOf(entry), &law);
        }
      }
      return law;
    });
  }
}

// Each player's top outcomes against their law, upper tail. The players
// who never had a top outcome are counted as certain.
void luckyUsers(const ScreenCounts& screenCounts, double alpha,
                ScreenFamily& family) {
  walkPlayers(screenCounts, [&](ScreenTest& made, auto law) {
    const TopLaw built = law();
    const double least = built.LeastUpperTail();
    // P(X >= 0) = 1: a test of the family that gives no finding, but can
    // still count against the others when it could reach the level.
    if (made.Top == 0) {
      ++family.Certain;
      if (least < alpha) family.CertainMinP.push_back(least);
      return;
    }
    made.Order = made.Place;
    made.Expected = built.Mean();
    made.P = built.UpperTail(made.Top);
    made.MinP = least;
    family.Keep(made, alpha);
  });
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  if (input.Sums.PlayerEntries() == 0) return "no record names a user_id";
  luckyUsers(input.Sums, input.Alpha, family);
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  writeTopMembers(test, "top", finding);
}

// A line per player, in the order of their first records: their draws,
// top outcomes and the expected number.
void chart(const ScreenCounts& sums, ChartLines& lines) {
  for (const PlayerLuck& player : playersLuck(sums)) {
    lines.Player(player.UserID, player.FirstRecord)
        .Unsigned(json_key::kDraws, player.Draws)
        .Unsigned(json_key::kTop, player.Top)
        .Double(json_key::kExpected, player.Expected);
  }
}

}  // namespace

void countClaimRun(PoolPlayer& user, std::size_t issue,
                   std::vector<ClaimRun>& runs) {
  if (user.Draws == 1) {
    user.FirstRun = user.LastRun = packRun(issue, 1);
    user.OneRun = true;
  } else if (runIssue(user.LastRun) == issue &&
             runLength(user.LastRun) < kMaxRunLength) {
    ++user.LastRun;
    if (user.OneRun) ++user.FirstRun;
  } else {
    closeRun(user, runs);
    user.LastRun = packRun(issue, 1);
  }
}

void mergeClaimRuns(PoolPlayer& user, const PoolPlayer& later,
                    std::vector<ClaimRun>& runs) {
  const std::uint64_t first = later.FirstRun;
  if (runIssue(user.LastRun) == runIssue(first) &&
      runLength(user.LastRun) + runLength(first) <= kMaxRunLength) {
    const std::uint64_t joined = user.LastRun + runLength(first);
    if (later.OneRun) {
      user.LastRun = joined;
      if (user.OneRun) user.FirstRun = joined;
      return;
    }
    if (user.OneRun) {
      user.FirstRun = joined;
      user.OneRun = false;
    } else {
      runs.push_back({user.UserID, user.ListIndex, runLength(joined)});
    }
  } else {
    closeRun(user, runs);
    if (later.OneRun) {
      user.LastRun = first;
      return;
    }
    if (runLength(first) >= 2) {
      runs.push_back({user.UserID, user.ListIndex, runLength(first)});
    }
  }
  user.LastRun = later.LastRun;
}

constinit const ScreenDef kLuckyUserScreen{"lucky-user",
                                           FindingKind::kLuckyUser,
                                           needsOnly(&ScreenNeeds::Users),
                                           run,
                                           write,
                                           nullptr,
                                           chart};

std::vector<PlayerLuck> playersLuck(const ScreenCounts& screenCounts) {
  std::vector<PlayerLuck> players;
  walkPlayers(screenCounts, [&](const ScreenTest& made, auto law) {
    players.push_back(
        {made.UserID, made.Place, made.Count, made.Top, law().Mean()});
  });
  std::sort(players.begin(), players.end(),
            [](const PlayerLuck& a, const PlayerLuck& b) {
              return a.FirstRecord < b.FirstRecord;
            });
  return players;
}

}  // namespace lottery_verifier

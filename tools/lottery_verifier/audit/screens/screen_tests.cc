#include "tools/lottery_verifier/audit/screens/screen_tests.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <span>
#include <tuple>

#include "tools/lottery_verifier/audit/stats/hazard.h"
#include "tools/lottery_verifier/audit/stats/holm.h"
#include "tools/lottery_verifier/audit/stats/homogeneity.h"
#include "tools/lottery_verifier/audit/stats/top_law.h"

namespace lottery_verifier {
namespace {

bool runs(const ScreenSet& run, Screen screen) {
  return run[static_cast<std::size_t>(screen)];
}

void skip(SkipReasons& skipped, Screen screen, std::string_view why) {
  skipped[static_cast<std::size_t>(screen)] = why;
}

ScreenTest chiTest(FindingKind kind, std::uint64_t order,
                   const std::string* weights, std::uint64_t count,
                   const ChiSquareTest& test) {
  ScreenTest made;
  made.Kind = kind;
  made.Order = order;
  made.Place = order;
  made.Weights = weights;
  made.Count = count;
  made.Chi = test;
  made.P = test.P;
  return made;
}

// odds-deviation: the exact test of a list's rare entries.
ScreenTest rareTest(const ListFairness& list) {
  ScreenTest made;
  made.Kind = FindingKind::kOddsDeviation;
  made.Order = made.Place = list.Order;
  made.Weights = list.Weights;
  made.Count = list.Draws;
  made.Top = list.Rare->Observed;
  made.Expected = list.Rare->Expected;
  made.P = list.Rare->P;
  made.MinP = list.Rare->MinP;
  return made;
}

// Keeps `made` in `*tests` when its least p-value is below `alpha`, and
// otherwise counts it in `*unreachable`: for every k >= 1, k times that
// least p-value is not below alpha either, so Tarone's steps never count it.
void keep(const ScreenTest& made, double alpha, std::vector<ScreenTest>* tests,
          std::size_t* unreachable) {
  if (made.MinP < alpha) {
    tests->push_back(made);
  } else {
    ++*unreachable;
  }
}

// withheld-top: the top outcomes of each list against their law, lower
// tail.
void withheldTops(const ScreenBook& book, double alpha,
                  std::vector<ScreenTest>* tests, std::size_t* unreachable) {
  auto add = [&](std::uint64_t order, const std::string* weights,
                 const TopLaw& law, std::uint64_t draws, std::uint64_t tops) {
    ScreenTest made;
    made.Kind = FindingKind::kWithheldTop;
    made.Order = made.Place = order;
    made.Weights = weights;
    made.Count = draws;
    made.Top = tops;
    made.Expected = law.Mean();
    made.P = law.LowerTail(tops);
    made.MinP = law.LeastLowerTail();
    keep(made, alpha, tests, unreachable);
  };
  for (const WeightScreens& list : book.WeightLists()) {
    if (list.Draws == 0) continue;
    TopLaw law;
    law.AddBinomial(list.Draws, list.Top.Probability);
    add(list.First, list.Text.get(), law, list.Draws, list.Tops);
  }
  std::vector<TopLaw> laws(book.Pools().size());
  std::vector<std::uint64_t> claims(laws.size()), tops(laws.size());
  for (const IssueScreens& issue : book.Issues()) {
    const PoolScreens& pool = book.Pools()[issue.Pool];
    laws[issue.Pool].AddHypergeometric(pool.PoolSize, pool.Top.Slots,
                                       issue.Claims);
    claims[issue.Pool] += issue.Claims;
    tops[issue.Pool] += issue.Tops;
  }
  for (std::size_t k = 0; k < laws.size(); ++k) {
    const PoolScreens& pool = book.Pools()[k];
    if (claims[k] == 0) continue;
    add(pool.First, &pool.Text, laws[k], claims[k], tops[k]);
  }
}

// Returns whole + rest / d as a double, on the same side of
// kMinExpectedPerCell as the exact value: the chi-square test pools a cell
// by that side. Requires: rest < d.
double expectedCount(unsigned __int128 whole, unsigned __int128 rest,
                     std::uint64_t d) {
  assert(rest < d);
  const double value = static_cast<double>(whole) +
                       static_cast<double>(rest) / static_cast<double>(d);
  // The exact value is at least 5 exactly when whole is, and the double of
  // such a whole is at least 5 too; below, the sum may round up to 5.
  if (whole < static_cast<unsigned __int128>(kMinExpectedPerCell) &&
      value >= kMinExpectedPerCell) {
    return std::nextafter(kMinExpectedPerCell, 0.0);
  }
  return value;
}

// slot-position: where the tables hold the top prizes, against ten equal
// parts of each pool. The issues of a pool share its size and top slots: a
// part of b slots expects issues * topSlots * b / poolSize top prizes,
// taken exactly.
void slotPositions(const ScreenBook& book, std::vector<ScreenTest>* tests) {
  const std::size_t pools = book.Pools().size();
  std::vector<PositionBins> observed(pools);
  std::vector<std::uint64_t> issues(pools);
  for (const IssueScreens& issue : book.Issues()) {
    if (!issue.Positions) continue;
    for (std::size_t b = 0; b < kPositionBins; ++b) {
      observed[issue.Pool][b] += (*issue.Positions)[b];
    }
    ++issues[issue.Pool];
  }
  for (std::size_t k = 0; k < pools; ++k) {
    if (issues[k] == 0) continue;
    const PoolScreens& pool = book.Pools()[k];
    const PositionBins sizes = positionBinSizes(pool.PoolSize);
    std::array<double, kPositionBins> expected{};
    for (std::size_t b = 0; b < kPositionBins; ++b) {
      // issues * topSlots * b / poolSize, with topSlots * b = whole *
      // poolSize + rest: each product stays below 2^128 (whole <= b,
      // rest < poolSize, both below 2^64, as is issues).
      const std::uint64_t n = pool.PoolSize;
      const unsigned __int128 slots =
          static_cast<unsigned __int128>(pool.Top.Slots) * sizes[b];
      const unsigned __int128 spill = (slots % n) * issues[k];
      expected[b] =
          expectedCount((slots / n) * issues[k] + spill / n, spill % n, n);
    }
    const std::optional<ChiSquareTest> test =
        chiSquareGoodnessOfFit(observed[k], expected);
    if (!test) continue;
    tests->push_back(chiTest(FindingKind::kSlotPosition, pool.First, &pool.Text,
                             issues[k], *test));
  }
}

// odds-drift: the windows of each weight list, by time when every draw
// has one, else by lines.
template <typename Windows>
void driftOf(const WeightScreens& list, const Windows& windows,
             std::vector<ScreenTest>* tests) {
  // The top entries keep their cell; the other cells that would force the
  // windows together (fewer than 5 draws a window) are pooled into one.
  std::array<std::uint64_t, kDriftCells> totals{};
  for (const auto& [key, window] : windows) {
    for (std::size_t c = 0; c < kDriftCells; ++c) totals[c] += window.Cells[c];
  }
  std::array<std::size_t, kDriftCells> column{};
  std::size_t columns = 1;
  bool pooled = false;
  for (std::size_t c = 1; c < kDriftCells; ++c) {
    if (totals[c] >= kMinExpectedPerCell * windows.size()) {
      column[c] = columns++;
    } else {
      column[c] = kDriftCells;  // the pooled column, numbered below
      pooled = true;
    }
  }
  for (std::size_t c = 1; c < kDriftCells; ++c) {
    if (column[c] == kDriftCells) column[c] = columns;
  }
  if (pooled) ++columns;
  std::vector<std::uint64_t> counts(windows.size() * columns);
  std::vector<const DriftWindow*> order;
  for (const auto& [key, window] : windows) {
    std::uint64_t* row = counts.data() + order.size() * columns;
    for (std::size_t c = 0; c < kDriftCells; ++c) {
      row[column[c]] += window.Cells[c];
    }
    order.push_back(&window);
  }
  const std::optional<HomogeneityTest> test = homogeneityTest(counts, columns);
  if (!test) return;
  ScreenTest made = chiTest(FindingKind::kOddsDrift, list.First,
                            list.Text.get(), order.size(), test->Test);
  const DriftWindow& deviant = *order[test->MostDeviantRow];
  made.Place = deviant.First;
  made.Time = deviant.Time;
  tests->push_back(made);
}

void oddsDrifts(const ScreenBook& book, std::vector<ScreenTest>* tests) {
  for (const WeightScreens& list : book.WeightLists()) {
    if (list.Untimed == 0) {
      driftOf(list, list.ByTime, tests);
    } else {
      driftOf(list, list.ByLines, tests);
    }
  }
}

// pity-pattern: the hazard of a top outcome by the draws since the last.
void pityPatterns(const ScreenBook& book, std::vector<ScreenTest>* tests) {
  book.ForEachFinalGaps([&](std::size_t k, const GapBins& gaps) {
    const WeightScreens& list = book.WeightLists()[k];
    // Every draw of a list of one top outcome (or of ties only) is top:
    // its hazard is 1 at every distance, nothing to test.
    const double p = list.Top.Probability;
    if (!(p > 0 && p < 1)) return;
    const std::optional<ChiSquareTest> test = hazardTest(gaps, p);
    if (!test) return;
    tests->push_back(chiTest(FindingKind::kPityPattern, list.First,
                             list.Text.get(), gaps.Runs, *test));
  });
}

// Adds to `law` a player's claims from a pool list: a hypergeometric part
// per run of claims in one issue; `runs` are the player's closed runs of
// two or more claims of that list.
void addClaims(const UserCounts& user, const PoolScreens& pool,
               std::span<const ClaimRun> runs, TopLaw* law) {
  const std::uint64_t n = pool.PoolSize, k = pool.Top.Slots;
  std::uint64_t single = user.Draws;
  auto addRun = [&](std::uint64_t length) {
    law->AddHypergeometric(n, k, length);
    single -= length;
  };
  addRun(runLength(user.Lead));
  if (!user.Topped) addRun(runLength(user.Tail));
  for (const ClaimRun& run : runs) addRun(run.Length);
  if (single != 0) law->AddHypergeometric(n, k, 1, single);
}

// Walks the players of `book` in the order of their IDs: calls
// visit(made, law) for each, `made` holding the player's ID, first record,
// draws and top outcomes, and law() building the exact law of their top
// outcomes.
template <typename Visit>
void walkPlayers(const ScreenBook& book, Visit visit) {
  std::vector<const UserCounts*> entries;
  entries.reserve(book.Users().Size());
  book.Users().ForEach(
      [&](const UserCounts& entry) { entries.push_back(&entry); });
  auto byUser = [](const auto* a, const auto* b) {
    return std::tie(a->UserID, a->Class) < std::tie(b->UserID, b->Class);
  };
  std::sort(entries.begin(), entries.end(), byUser);
  std::vector<ClaimRun> runs = book.ClaimRuns();
  std::sort(
      runs.begin(), runs.end(),
      [&](const ClaimRun& a, const ClaimRun& b) { return byUser(&a, &b); });
  std::size_t nextRun = 0;
  // The runs of entry `entry`, the next in order.
  auto runsOf = [&](const UserCounts& entry) {
    auto before = [&](std::size_t k) {
      return std::tie(runs[k].UserID, runs[k].Class) <
             std::tie(entry.UserID, entry.Class);
    };
    while (nextRun < runs.size() && before(nextRun)) ++nextRun;
    std::size_t end = nextRun;
    while (end < runs.size() && runs[end].UserID == entry.UserID &&
           runs[end].Class == entry.Class) {
      ++end;
    }
    const std::span<const ClaimRun> of(runs.data() + nextRun, end - nextRun);
    nextRun = end;
    return of;
  };
  for (std::size_t from = 0, to; from < entries.size(); from = to) {
    ScreenTest made;
    made.Kind = FindingKind::kLuckyUser;
    made.UserID = entries[from]->UserID;
    made.Place = entries[from]->First;
    for (to = from; to < entries.size() && entries[to]->UserID == made.UserID;
         ++to) {
      made.Place = std::min(made.Place, entries[to]->First);
      made.Count += entries[to]->Draws;
      made.Top += entries[to]->Tops;
    }
    visit(made, [&] {
      TopLaw law;
      for (std::size_t e = from; e < to; ++e) {
        const UserCounts& entry = *entries[e];
        if ((entry.Class & kPoolClass) == 0) {
          law.AddBinomial(entry.Draws,
                          book.WeightLists()[entry.Class].Top.Probability);
        } else {
          addClaims(entry, book.Pools()[entry.Class & ~kPoolClass],
                    runsOf(entry), &law);
        }
      }
      return law;
    });
  }
}

// lucky-user: each player's top outcomes against their law, upper tail.
// The players who never had a top outcome are counted in `*certain`, and
// the least p-values of those who could reach `alpha` kept in
// `*certainMinP`.
void luckyUsers(const ScreenBook& book, double alpha,
                std::vector<ScreenTest>* tests, std::size_t* certain,
                std::vector<double>* certainMinP, std::size_t* unreachable) {
  walkPlayers(book, [&](ScreenTest& made, auto law) {
    const TopLaw built = law();
    const double least = built.LeastUpperTail();
    // P(X >= 0) = 1: a test of the family that gives no finding, but can
    // still count against the others when it could reach the level.
    if (made.Top == 0) {
      ++*certain;
      if (least < alpha) certainMinP->push_back(least);
      return;
    }
    made.Order = made.Place;
    made.Expected = built.Mean();
    made.P = built.UpperTail(made.Top);
    made.MinP = least;
    keep(made, alpha, tests, unreachable);
  });
}

}  // namespace

ScreenOutcome runScreens(const ScreenBook& book,
                         const std::vector<ListFairness>& fairness,
                         const ScreenSet& run, double alpha,
                         const FairnessLeftOut& leftOut) {
  ScreenOutcome outcome;
  std::vector<ScreenTest>& tests = outcome.Tests;
  // Room for the fairness tests kept, each of a list that has a test able
  // to reach the level; a list of few draws has none, and no withheld-top
  // test either, so that the tests of a ledger of many such lists take no
  // room a list (in the page, room reserved is room taken).
  tests.reserve(fairness.size());
  std::vector<double> certainMinP;
  // A screen that reads something but makes no test says why.
  // (The tests counted but not kept count as made.)
  auto made = [&] { return tests.size() + outcome.Unreachable; };
  auto tested = [&](Screen screen, std::size_t before, std::string_view why) {
    if (made() == before) skip(outcome.Skipped, screen, why);
  };
  if (!runs(run, Screen::kOddsDeviation)) {
  } else if (fairness.empty() && leftOut.Lists == 0) {
    skip(outcome.Skipped, Screen::kOddsDeviation, "no draws");
  } else {
    const std::size_t before = made();
    outcome.Unreachable += leftOut.Unreachable;
    for (const ListFairness& list : fairness) {
      if (list.Test) {
        tests.push_back(chiTest(FindingKind::kOddsDeviation, list.Order,
                                list.Weights, list.Draws, *list.Test));
      }
      if (list.Rare) keep(rareTest(list), alpha, &tests, &outcome.Unreachable);
    }
    tested(Screen::kOddsDeviation, before,
           "no list has enough draws for a chi-square test");
  }
  const bool users = book.Users().Size() != 0;
  const bool weights = !book.WeightLists().empty();
  const bool draws = weights || !book.Issues().empty();
  bool tables = false;
  for (const IssueScreens& issue : book.Issues()) {
    tables = tables || issue.Positions.has_value();
  }
  if (!runs(run, Screen::kLuckyUser)) {
  } else if (!users) {
    skip(outcome.Skipped, Screen::kLuckyUser, "no record names a user_id");
  } else {
    luckyUsers(book, alpha, &tests, &outcome.Certain, &certainMinP,
               &outcome.Unreachable);
  }
  if (!runs(run, Screen::kWithheldTop)) {
  } else if (!draws) {
    skip(outcome.Skipped, Screen::kWithheldTop, "no draws");
  } else {
    withheldTops(book, alpha, &tests, &outcome.Unreachable);
  }
  if (!runs(run, Screen::kSlotPosition)) {
  } else if (!tables) {
    skip(outcome.Skipped, Screen::kSlotPosition, "no ichiban table was built");
  } else {
    const std::size_t before = made();
    slotPositions(book, &tests);
    tested(Screen::kSlotPosition, before,
           "no pool's tables hold enough top prizes for a chi-square test");
  }
  if (!runs(run, Screen::kOddsDrift)) {
  } else if (!weights) {
    skip(outcome.Skipped, Screen::kOddsDrift, "no unlimited draws");
  } else {
    const std::size_t before = made();
    oddsDrifts(book, &tests);
    tested(Screen::kOddsDrift, before,
           "no list has enough draws in two windows for a chi-square test");
  }
  if (!runs(run, Screen::kPityPattern)) {
  } else if (!weights) {
    skip(outcome.Skipped, Screen::kPityPattern, "no unlimited draws");
  } else {
    const std::size_t before = made();
    pityPatterns(book, &tests);
    tested(Screen::kPityPattern, before,
           "no list expects enough top outcomes for a test of the gaps");
  }
  // The players without a top outcome join the family with p = 1; those
  // that cannot reach alpha at all (k minP >= alpha for every k) are left
  // out without being listed.
  std::vector<double> p, minP;
  p.reserve(tests.size());
  minP.reserve(tests.size());
  for (const ScreenTest& test : tests) {
    p.push_back(test.P);
    minP.push_back(test.MinP);
  }
  const TaroneHolm family = taroneHolmAdjust(p, minP, certainMinP, alpha);
  for (std::size_t k = 0; k < tests.size(); ++k) {
    tests[k].Adjusted = family.Adjusted[k];
  }
  outcome.LeftOut = family.LeftOut + (outcome.Certain - certainMinP.size()) +
                    outcome.Unreachable;
  // Lists' findings by list, then the players' by first record, each in
  // the order made where those tie. The tests are many and large: their
  // order is found on their numbers, then each test is moved once, in
  // place.
  auto user = [](const ScreenTest& test) {
    return test.Kind == FindingKind::kLuckyUser;
  };
  std::vector<std::uint32_t> order(tests.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    order[k] = static_cast<std::uint32_t>(k);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const ScreenTest& x = tests[a];
    const ScreenTest& y = tests[b];
    const bool xUser = user(x), yUser = user(y);
    const FindingKind xKind = xUser ? FindingKind{} : x.Kind;
    const FindingKind yKind = yUser ? FindingKind{} : y.Kind;
    return std::tie(xUser, x.Order, xKind, a) <
           std::tie(yUser, y.Order, yKind, b);
  });
  // Place k takes the test made order[k]-th: one cycle of moves at a time,
  // each place marked done (order[k] = k) once filled.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    ScreenTest held = std::move(tests[start]);
    for (std::size_t at = start;;) {
      const std::size_t from = order[at];
      order[at] = static_cast<std::uint32_t>(at);
      if (from == start) {
        tests[at] = std::move(held);
        break;
      }
      tests[at] = std::move(tests[from]);
      at = from;
    }
  }
  return outcome;
}

std::vector<PlayerLuck> playersLuck(const ScreenBook& book) {
  std::vector<PlayerLuck> players;
  walkPlayers(book, [&](const ScreenTest& made, auto law) {
    players.push_back(
        {made.UserID, made.Place, made.Count, made.Top, law().Mean()});
  });
  std::sort(players.begin(), players.end(),
            [](const PlayerLuck& a, const PlayerLuck& b) {
              return a.First < b.First;
            });
  return players;
}

}  // namespace lottery_verifier

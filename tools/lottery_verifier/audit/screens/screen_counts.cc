/*
 * Counts checked ledger records into running sums, and merges the sums of a later part into those
 * of an earlier one. An unlimited draw goes to its weight list and player, an ichiban claim to its
 * pool list, issue and player; the first record to name a list creates it. Lists and issues are
 * referred to by position, so a position must not change once given out, and a merge settles where
 * the later lists and issues go before it renumbers the players and runs that name them. Records
 * must come in ledger order, and needs_ decides how far each is counted.
 */
#include "tools/lottery_verifier/audit/screens/screen_counts.h"

#include <algorithm>
#include <cassert>

#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/screens/lucky_user.h"
#include "tools/lottery_verifier/audit/screens/odds_drift.h"
#include "tools/lottery_verifier/audit/screens/pity_pattern.h"
#include "tools/lottery_verifier/audit/screens/slot_position.h"
#include "tools/lottery_verifier/audit/screens/top_absence.h"
#include "tools/lottery_verifier/audit/screens/stake_dependence.h"

namespace lottery_verifier {
std::int64_t timeWindow(std::int64_t time, const WindowRule& rule) {
  assert(rule.Seconds >= 1);
  // Rounds toward minus infinity; neither step leaves the range.
  const std::int64_t quotient = time / rule.Seconds;
  // Division truncates toward zero, so a negative remainder means the quotient is one too high.
  // With Seconds = 10, time -25 gives -2 remainder -5, hence window -3, while -20 leaves no
  // remainder and stays in -2.
  return time % rule.Seconds < 0 ? quotient - 1 : quotient;
}

std::string timeWindowStart(std::int64_t window, const WindowRule& rule) {
  assert(rule.Seconds >= 1);
  // A negative window is multiplied as an unsigned magnitude and the sign is put in front, since
  // the product may not fit in int64. With Seconds = 10, window -3 gives 30 and then "-30".
  if (window >= 0) {
    // At most the time it came from.
    return std::to_string(window * rule.Seconds);
  }
  // -window * Seconds is below 2^63 + Seconds, within 64 bits unsigned.
  const std::uint64_t magnitude =
      (std::uint64_t{0} - static_cast<std::uint64_t>(window)) *
      static_cast<std::uint64_t>(rule.Seconds);
  std::string text = "-";
  text += std::to_string(magnitude);
  return text;
}

WeightTop::WeightTop(const TopEntries& top) : Probability(top.Probability) {
  const std::size_t entries = top.Top.size();
  // Up to 64 entries fit in bits_ without an allocation. Beyond that the word count is rounded up:
  // 130 entries take (130 + 63) / 64 = 3 words, and entry 129 is bit 1 of word 2. make_unique
  // zeroes the array, so just the top entries need setting.
  if (entries > 64) {
    more_ = std::make_unique<std::uint64_t[]>((entries + 63) / 64);
  }
  for (std::size_t k = 0; k < entries; ++k) {
    if (!top.Top[k]) continue;
    std::uint64_t& word = more_ ? more_[k / 64] : bits_;
    word |= std::uint64_t{1} << (k % 64);
  }
}

// The needs are widened here once, so later code can test a single flag: when Lists is off, Users,
// Windows, Gaps and Stakes are off too.
ScreenCounts::ScreenCounts(WindowRule windows, ScreenNeeds needs)
    : windows_(windows), needs_(impliedNeeds(needs)) {}

void ScreenCounts::Add(std::uint32_t file, const CheckedLine& line) {
  if (line.Invalid) return;
  const std::uint64_t place = packPlace({file, line.Line});
  if (line.Mode == DrawMode::kUnlimited) {
    // Leaves before weightsOf, so a book without Lists does not even create the weight list.
    if (!needs_.Lists) return;
    // A repeated draw names its list, as the odds do, but counts nothing.
    const std::size_t list = weightsOf(line, place);
    if (!line.RepeatOf) addUnlimited(file, place, list, line);
  } else if (!line.DuplicateOf && !line.ConflictsWith) {
    addIchiban(place, line);
  }
}

std::size_t ScreenCounts::weightsOf(const CheckedLine& line,
                                    std::uint64_t place) {
  const WeightList& list = *line.Weights;
  // lastWeights_ means nothing while the index is kNone, so the index is tested first. Consecutive
  // draws from one list skip the lookup.
  if (lastWeightIndex_ != kNone && lastWeights_ == list.Fingerprint) {
    return lastWeightIndex_;
  }
  const auto [at, inserted] = weightIndex_.FindOrAdd(
      list.Fingerprint, [&](std::size_t k) { return weightDigest(k); });
  // The new list's number is weights_.size() before the append, so AddList must come before
  // emplace_back. The append must follow the insertion, because the index reads fingerprints back
  // from weights_ by number.
  if (inserted) {
    weightPlayers_.AddList(static_cast<std::uint32_t>(weights_.size()),
                           listKey(list.Fingerprint));
    WeightScreens& made = weights_.emplace_back();
    made.Fingerprint = list.Fingerprint;
    made.Text = list.Text;
    made.FirstRecord = place;
    made.Size = list.Size;
    Result<TopEntries> top = weightListTop(*list.Text);
    assert(top.has_value());  // a valid draw's list has a positive total
    made.Top = WeightTop(top.value());
  }
  lastWeights_ = list.Fingerprint;
  lastWeightIndex_ = at;
  return at;
}

void ScreenCounts::addUnlimited(std::uint32_t file, std::uint64_t place,
                                std::size_t index, const CheckedLine& line) {
  WeightScreens& list = weights_[index];
  const bool top = list.Top[line.WinIndex];
  // Runs before Draws is raised, so it sees the list as it stood before this draw; mergeWeights
  // keeps the same order.
  countAbsence(list, place, top);
  ++list.Draws;
  list.Tops += top ? 1 : 0;
  if (!line.Time) ++list.Untimed;
  if (needs_.Stakes && line.Stake > 0) countStake(list, line.Stake, top);
  if (needs_.Windows) countWindows(list, file, place, line, windows_);
  if (!needs_.Users) return;
  WeightPlayer& user =
      weightPlayers_.Find(line.UserID, static_cast<std::uint32_t>(index));
  // Zero draws marks an entry not yet used. As records come in order, the first place stored is
  // also the least.
  if (user.Draws++ == 0) user.FirstRecord = place;
  user.Tops += top ? 1 : 0;
  if (needs_.Gaps) countGapRun(user, top, list);
}

std::size_t ScreenCounts::poolOf(const CheckedLine& line, std::uint64_t place) {
  const RewardList& list = *line.Rewards;
  if (lastPoolIndex_ != kNone && lastPool_ == list.Fingerprint) {
    return lastPoolIndex_;
  }
  // The number offered is the position the list will take if it is new; for a known list
  // try_emplace changes nothing and at->second is the existing position.
  auto [at, inserted] = poolIndex_.try_emplace(list.Fingerprint, pools_.size());
  lastPool_ = list.Fingerprint;
  lastPoolIndex_ = at->second;
  if (inserted) {
    poolPlayers_.AddList(static_cast<std::uint32_t>(pools_.size()),
                         listKey(list.Fingerprint));
    PoolScreens& made = pools_.emplace_back();
    made.Fingerprint = list.Fingerprint;
    made.Text = list.Text;
    made.FirstRecord = place;
    made.Items = list.Items;
    made.PoolSize = list.PoolSize;
    made.Top = poolTop(list.Items, list.PoolSize);
    // One counter per prize, so that addIchiban can index by WinIndex and mergePools can add
    // counter by counter.
    made.Observed.assign(list.Items.size(), 0);
  }
  return at->second;
}

std::size_t ScreenCounts::issueOf(const CheckedLine& line, std::size_t pool) {
  auto [at, inserted] = issueIndex_.try_emplace(line.IssueID, issues_.size());
  // The first counted claim fixes the issue's pool list; later claims leave it as it is.
  if (inserted) issues_.push_back({line.IssueID, pool, 0, 0, std::nullopt});
  return at->second;
}

void ScreenCounts::addIchiban(std::uint64_t place, const CheckedLine& line) {
  const std::size_t poolIndex = poolOf(line, place);
  // Taken after poolOf, whose append may move the elements of pools_. issueOf appends to issues_
  // alone, so this reference stays valid below.
  PoolScreens& pool = pools_[poolIndex];
  ++pool.Observed[line.WinIndex];
  if (!needs_.Issues) return;
  const std::size_t issueIndex = issueOf(line, poolIndex);
  IssueScreens& issue = issues_[issueIndex];
  const bool top = pool.Top.Top[line.WinIndex];
  // Claims without a player count here but not in the player table, so the players' draws can sum
  // to less than the issues' claims.
  ++issue.Claims;
  issue.Tops += top ? 1 : 0;
  if (line.UserID == 0 || !needs_.Users) return;  // no player named
  PoolPlayer& user =
      poolPlayers_.Find(line.UserID, static_cast<std::uint32_t>(poolIndex));
  if (user.Draws++ == 0) user.FirstRecord = place;
  user.Tops += top ? 1 : 0;
  countClaimRun(user, issueIndex, runs_);
}

// Must follow the claims of the issue: bins for an issue not yet in the book are dropped, not kept
// for later.
void ScreenCounts::SetPositions(std::int64_t issueID,
                                const PositionBins& bins) {
  if (!needs_.Lists) return;
  const auto at = issueIndex_.find(issueID);
  if (at == issueIndex_.end()) return;  // no claim of it counts
  std::optional<PositionBins>& positions = issues_[at->second].Positions;
  if (!positions) positions = bins;
}

// Element k of the result is where the later book's list k now stands. If this book holds A, B and
// the later one B, C, the result is {1, 2}.
std::vector<std::size_t> ScreenCounts::mergeWeights(
    std::deque<WeightScreens>&& later) {
  std::vector<std::size_t> to;
  for (WeightScreens& list : later) {
    const auto [at, inserted] = weightIndex_.FindOrAdd(
        list.Fingerprint, [&](std::size_t k) { return weightDigest(k); });
    to.push_back(at);
    if (inserted) {
      weightPlayers_.AddList(static_cast<std::uint32_t>(at),
                             listKey(list.Fingerprint));
      weights_.push_back(std::move(list));
      continue;
    }
    WeightScreens& into = weights_[at];
    into.FirstRecord = std::min(into.FirstRecord, list.FirstRecord);
    mergeAbsence(into, list);  // before the draws are added
    into.Draws += list.Draws;
    into.Tops += list.Tops;
    into.Untimed += list.Untimed;
    mergeWindows(into, list);
    mergeGaps(into, list);
    mergeStakes(into, list);
  }
  return to;
}

std::vector<std::size_t> ScreenCounts::mergePools(
    std::vector<PoolScreens>&& later) {
  std::vector<std::size_t> to;
  for (PoolScreens& pool : later) {
    auto [at, inserted] =
        poolIndex_.try_emplace(pool.Fingerprint, pools_.size());
    to.push_back(at->second);
    if (inserted) {
      poolPlayers_.AddList(static_cast<std::uint32_t>(at->second),
                           listKey(pool.Fingerprint));
      pools_.push_back(std::move(pool));
      continue;
    }
    PoolScreens& into = pools_[at->second];
    into.FirstRecord = std::min(into.FirstRecord, pool.FirstRecord);
    // Equal fingerprints stand for the same prizes in the same order, so the counters match by
    // position; the later vector must be at least as long as this one.
    for (std::size_t i = 0; i < into.Observed.size(); ++i) {
      into.Observed[i] += pool.Observed[i];
    }
  }
  return to;
}

std::vector<std::size_t> ScreenCounts::mergeIssues(
    std::vector<IssueScreens>&& later, const std::vector<std::size_t>& pools) {
  std::vector<std::size_t> to;
  for (IssueScreens& issue : later) {
    auto [at, inserted] =
        issueIndex_.try_emplace(issue.IssueID, issues_.size());
    to.push_back(at->second);
    if (inserted) {
      // The issue still carries the later book's pool number. With pools = {1, 2}, an issue of
      // pool 0 there belongs to pool 1 here. An issue already known keeps its own number.
      issue.Pool = pools[issue.Pool];
      issues_.push_back(issue);
      continue;
    }
    IssueScreens& into = issues_[at->second];
    into.Claims += issue.Claims;
    into.Tops += issue.Tops;
    mergePositions(into.Positions, issue.Positions);
  }
  return to;
}

// The order matters: issues need the map of pools, and players need the maps of lists and issues.
// The later player tables can still be read after their lists are moved out, as entries hold
// numbers and not references.
void ScreenCounts::Merge(ScreenCounts&& later) {
  const std::vector<std::size_t> weights =
      mergeWeights(std::move(later.weights_));
  const std::vector<std::size_t> pools = mergePools(std::move(later.pools_));
  const std::vector<std::size_t> issues =
      mergeIssues(std::move(later.issues_), pools);
  later.weightPlayers_.ForEach(
      [&](const WeightPlayer& entry) { mergePlayer(entry, weights); });
  later.poolPlayers_.ForEach(
      [&](const PoolPlayer& entry) { mergePlayer(entry, pools, issues); });
  for (ClaimRun run : later.runs_) {
    // A run names its player and pool list but no issue, so the pool number is all that needs
    // translating.
    run.Pool = static_cast<std::uint32_t>(pools[run.Pool]);
    runs_.push_back(run);
  }
  lastWeightIndex_ = kNone;
  lastPoolIndex_ = kNone;
}

void ScreenCounts::mergePlayer(const WeightPlayer& entry,
                               const std::vector<std::size_t>& weights) {
  const std::size_t to = weights[entry.ListIndex];
  WeightPlayer& into =
      weightPlayers_.Find(entry.UserID, static_cast<std::uint32_t>(to));
  // The player is new to this list, so the entry is taken whole, Lead and Tail included; its
  // ListIndex is then replaced, being a number of the later book.
  if (into.Draws == 0) {
    into = entry;
    into.ListIndex = static_cast<std::uint32_t>(to);
    return;
  }
  into.FirstRecord = std::min(into.FirstRecord, entry.FirstRecord);
  into.Draws += entry.Draws;
  into.Tops += entry.Tops;
  // A run can span the seam: 3 draws after the last top outcome here and a later Lead of 4 ending
  // in one make a single run of 7. The list is passed along because finished runs are kept there,
  // not with the player.
  mergeGapRuns(into, entry, weights_[to]);
}

void ScreenCounts::mergePlayer(const PoolPlayer& entry,
                               const std::vector<std::size_t>& pools,
                               const std::vector<std::size_t>& issues) {
  PoolPlayer moved = entry;
  moved.ListIndex = static_cast<std::uint32_t>(pools[entry.ListIndex]);
  // A packed run has its issue in the high 32 bits and its length in the low 32. Issue 2 with
  // length 3 becomes issue 5 with length 3 when issues[2] is 5. This comes before the merge, so
  // that both entries' runs name issues by this book's numbers.
  moved.FirstRun =
      packRun(issues[runIssue(entry.FirstRun)], runLength(entry.FirstRun));
  moved.LastRun =
      packRun(issues[runIssue(entry.LastRun)], runLength(entry.LastRun));
  PoolPlayer& into = poolPlayers_.Find(entry.UserID, moved.ListIndex);
  if (into.Draws == 0) {
    into = moved;
    return;
  }
  into.FirstRecord = std::min(into.FirstRecord, moved.FirstRecord);
  into.Draws += moved.Draws;
  into.Tops += moved.Tops;
  // Gets runs_ because a run that is no longer the player's first or last belongs there.
  mergeClaimRuns(into, moved, runs_);
}

}  // namespace lottery_verifier

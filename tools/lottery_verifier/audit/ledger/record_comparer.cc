#include "tools/lottery_verifier/audit/ledger/record_comparer.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <map>
#include <optional>

#include "tools/lottery_verifier/audit/ledger/claim_index.h"
#include "tools/lottery_verifier/audit/ledger/slot_table.h"
#include "tools/lottery_verifier/audit/ledger/top_entries.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/swap_targets.h"

namespace lottery_verifier {
std::string issueKey(const std::vector<std::uint8_t>& seedKey,
                     const Digest& fingerprint) {
  std::string key(seedKey.begin(), seedKey.end());
  key.append(fingerprint.begin(), fingerprint.end());
  return key;
}

struct RecordComparer::Issue {
  Issue(RecordPlace first, const CheckedLine& line)
      : FirstRecord(first),
        IssueID(line.IssueID),
        SeedKey(*line.SeedKey),
        Rewards(*line.Rewards),
        Key(SeedKey),
        Claims(line.Rewards->PoolSize, first) {}
  Issue(RecordPlace first, std::int64_t issueID,
        std::vector<std::uint8_t> seedKey, RewardList rewards)
      : FirstRecord(first),
        IssueID(issueID),
        SeedKey(std::move(seedKey)),
        Rewards(std::move(rewards)),
        Key(SeedKey),
        Claims(Rewards.PoolSize, first) {}

  // Records `place` as a claim of `slot` and returns nothing, or returns
  // the first claim when the slot was claimed before.
  std::optional<RecordPlace> Claim(std::uint64_t slot, RecordPlace place) {
    if (slot < Rewards.PoolSize) return Claims.Claim(slot, place);
    const auto [at, inserted] = ClaimsPastPool.try_emplace(slot, place);
    if (inserted) return std::nullopt;
    return at->second;
  }

  RecordPlace FirstRecord;
  std::int64_t IssueID;
  std::vector<std::uint8_t> SeedKey;
  RewardList Rewards;  // its PoolSize is the issue's
  DrawKey Key;
  // The first claim of each claimed slot, by any record of the issue: in
  // the pool, and past it (by records drawn from a larger list, which
  // conflict with the issue's).
  ClaimIndex Claims;
  std::map<std::uint64_t, RecordPlace> ClaimsPastPool;
  std::uint64_t ClaimCount = 0;  // by records that do not conflict
  SlotTable Table;
  // Where the table holds the top prizes, once it was built.
  std::optional<PositionBins> TopPositions;
  std::uint64_t LastUse = 0;  // useClock_ at the table's last use
  bool Pending = false;       // claimed in the batch being admitted
  bool Preloaded = false;     // known from earlier parts of the ledger
  // With RecordComparer::KeepLogs: the claims of other keys, and the slots
  // first claimed here.
  std::vector<std::pair<std::string, std::uint64_t>> Others;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> FirstClaims;

  std::uint64_t TableBytes() const {
    return SlotTable::Bytes(Rewards.Items.size(), Rewards.PoolSize);
  }
};

RecordComparer::RecordComparer(std::uint64_t tableBudget)
    : tableBudget_(tableBudget) {}

RecordComparer::~RecordComparer() = default;

void RecordComparer::admitIchiban(RecordPlace place, CheckedLine* line) {
  bool inserted = false;
  if (lastIssue_ == nullptr || lastIssue_->IssueID != line->IssueID) {
    auto at = issues_.try_emplace(line->IssueID);
    inserted = at.second;
    if (inserted) {
      at.first->second = std::make_unique<Issue>(place, *line);
      issueOrder_.push_back(at.first->second.get());
    }
    lastIssue_ = at.first->second.get();
  }
  Issue& issue = *lastIssue_;
  line->DuplicateOf = issue.Claim(line->Slot, place);
  if (logs_ && !line->DuplicateOf) {
    issue.FirstClaims.emplace_back(line->Slot, packPlace(place));
  }
  if (!inserted && (*line->SeedKey != issue.SeedKey ||
                    line->Rewards->Fingerprint != issue.Rewards.Fingerprint)) {
    line->ConflictsWith = issue.FirstRecord;
    if (logs_) logOther(issue, *line);
    claims_.push_back({line, nullptr});
    return;
  }
  ++issue.ClaimCount;
  if (issue.Table.Built()) {
    issue.LastUse = ++useClock_;
    line->WinIndex = issue.Table.At(line->Slot);
    line->Expected = issue.Rewards.Items[line->WinIndex].ID;
    return;
  }
  issue.Pending = true;
  claims_.push_back({line, &issue});
}

void RecordComparer::logOther(Issue& issue, const CheckedLine& line) {
  const std::string key = issueKey(*line.SeedKey, line.Rewards->Fingerprint);
  for (auto& [other, claims] : issue.Others) {
    if (other == key) {
      ++claims;
      return;
    }
  }
  issue.Others.emplace_back(key, 1);
}

void RecordComparer::Preload(const IssuePrelude& prelude) {
  assert(prelude.Key.size() >= sizeof(Digest));
  const std::size_t seedBytes = prelude.Key.size() - sizeof(Digest);
  RewardList rewards;
  rewards.Text = prelude.RewardsText;
  rewards.Items = ParseRewardsString(rewards.Text);
  rewards.Fingerprint = rewardsFingerprint(rewards.Items);
  if (Result<std::uint64_t> size = poolSize(rewards.Items)) {
    rewards.PoolSize = size.value();
  }
  auto issue = std::make_unique<Issue>(
      unpackPlace(prelude.FirstRecord), prelude.IssueID,
      std::vector<std::uint8_t>(prelude.Key.begin(),
                                prelude.Key.begin() + seedBytes),
      std::move(rewards));
  issue->Preloaded = true;
  issue->ClaimCount = prelude.Claims;
  for (const auto& [slot, first] : prelude.Slots) {
    issue->Claim(slot, unpackPlace(first));
  }
  Issue* kept = issue.get();
  issues_[prelude.IssueID] = std::move(issue);
  issueOrder_.push_back(kept);
}

void RecordComparer::Preload(const DrawLog& draw) {
  draws_.Insert(draw.Draw, unpackPlace(draw.FirstRecord));
}

std::vector<IssueLog> RecordComparer::IssueLogs() const {
  std::vector<IssueLog> logs;
  for (const Issue* issue : issueOrder_) {
    assert(!issue->Preloaded);
    logs.push_back({issue->IssueID, packPlace(issue->FirstRecord),
                    issueKey(issue->SeedKey, issue->Rewards.Fingerprint),
                    issue->Rewards.Text, issue->Rewards.PoolSize,
                    issue->ClaimCount, issue->Others, issue->FirstClaims});
  }
  return logs;
}

void RecordComparer::tally(RecordPlace place, const CheckedLine& line) {
  const WeightList& list = *line.Weights;
  if (lastTally_ == kNoTally || list.Fingerprint != lastList_) {
    const auto [at, inserted] = tallyOf_.FindOrAdd(
        list.Fingerprint,
        [&](std::size_t k) { return tallies_[k].Fingerprint; });
    if (inserted) {
      tallies_.push_back({list.Text,
                          place,
                          list.Fingerprint,
                          allocateZeroed<std::uint64_t>(list.Size),
                          list.Size,
                          {}});
    }
    lastList_ = list.Fingerprint;
    lastTally_ = at;
  }
  // A repeated draw is the same draw again, not a new sample: its list is
  // known from it, but it counts for no entry.
  if (line.RepeatOf) return;
  UnlimitedTally& tally = tallies_[lastTally_];
  ++tally.Counts[line.WinIndex];
  if (cuts_.empty() || !line.Time) return;
  const auto period = static_cast<std::uint64_t>(
      std::upper_bound(cuts_.begin(), cuts_.end(), *line.Time) - cuts_.begin());
  std::vector<PeriodDraws>& periods = tally.Periods;
  auto at = std::lower_bound(
      periods.begin(), periods.end(), period,
      [](const PeriodDraws& p, std::uint64_t k) { return p.Period < k; });
  if (at == periods.end() || at->Period != period) {
    at = periods.insert(at, PeriodDraws{period, 0, place});
  }
  ++at->Draws;
}

void RecordComparer::findTopPositions(Issue& issue) {
  if (issue.TopPositions) return;
  const std::uint64_t slots = issue.Rewards.PoolSize;
  const std::vector<bool> top = poolTop(issue.Rewards.Items, slots).Top;
  PositionBins bins{};
  for (std::uint64_t slot = 0; slot < slots; ++slot) {
    if (top[issue.Table.At(slot)]) ++bins[positionBin(slot, slots)];
  }
  issue.TopPositions = bins;
}

std::vector<std::pair<std::int64_t, PositionBins>>
RecordComparer::TopPositions() const {
  std::vector<std::pair<std::int64_t, PositionBins>> positions;
  for (const Issue* issue : issueOrder_) {
    if (issue->TopPositions) {
      positions.emplace_back(issue->IssueID, *issue->TopPositions);
    }
  }
  return positions;
}

std::vector<IssueCoverage> RecordComparer::Coverage() const {
  std::vector<IssueCoverage> coverage;
  coverage.reserve(issueOrder_.size());
  for (const Issue* issue : issueOrder_) {
    coverage.push_back(
        {issue->IssueID, issue->Rewards.PoolSize, issue->Claims.Distinct()});
  }
  return coverage;
}

void RecordComparer::Admit(std::uint32_t file, std::span<CheckedLine> lines) {
  // The table's entries are met in no order: each is fetched from memory a
  // few records ahead of its turn.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k + kAhead < lines.size()) {
      const CheckedLine& later = lines[k + kAhead];
      if (!later.Invalid && later.Mode == DrawMode::kUnlimited) {
        draws_.Prefetch(later.DrawDigest);
      }
    }
    CheckedLine& line = lines[k];
    if (line.Invalid) continue;
    const RecordPlace place{file, line.Line};
    if (line.Mode == DrawMode::kUnlimited) {
      ++unlimitedDraws_;
      line.RepeatOf = draws_.Insert(line.DrawDigest, place);
      if (logs_ && !line.RepeatOf) {
        drawLogs_.push_back({line.DrawDigest, packPlace(place)});
      }
      tally(place, line);
    } else {
      admitIchiban(place, &line);
    }
  }
}

void RecordComparer::Resolve() {
  // The tables due are built in groups that fit the budget beside the
  // tables kept (a table larger than the budget alone), and each group's
  // claims are resolved before the next group makes room.
  const std::vector<Issue*> due = dueTables();
  std::size_t end = 0;
  for (std::size_t from = 0; from < due.size(); from = end) {
    std::uint64_t bytes = due[from]->TableBytes();
    for (end = from + 1; end < due.size(); ++end) {
      const std::uint64_t more = due[end]->TableBytes();
      if (more > tableBudget_ - std::min(bytes, tableBudget_)) break;
      bytes += more;
    }
    dropTables(tableBudget_ - std::min(bytes, tableBudget_));
    buildTables(std::span<Issue* const>(due).subspan(from, end - from));
    resolveClaims(false);
  }
  resolveClaims(true);
  dropTables(tableBudget_);
  claims_.clear();
}

std::vector<RecordComparer::Issue*> RecordComparer::dueTables() {
  // Each issue here has a claim waiting, counted in ClaimCount.
  std::vector<Issue*> due;
  for (const Claim& claim : claims_) {
    Issue* issue = claim.Owner;
    if (issue == nullptr || !issue->Pending) continue;
    issue->Pending = false;
    assert(!issue->Table.Built());  // Admit resolves those claims itself
    if (tableDue(issue->Rewards.PoolSize, issue->ClaimCount)) {
      due.push_back(issue);
    }
  }
  return due;
}

void RecordComparer::buildTables(std::span<Issue* const> issues) {
  // Small tables are built side by side, one issue per thread at a time;
  // a large one uses every thread by itself.
  std::vector<Issue*> small, large;
  for (Issue* issue : issues) {
    (issue->Rewards.PoolSize <= kSmallPool ? small : large).push_back(issue);
  }
  std::atomic<std::size_t> next{0};
  fanOut(small.size() > 1 ? hardwareThreads() : 1, [&](std::size_t) {
    for (std::size_t k; (k = next.fetch_add(1)) < small.size();) {
      // One thread per table: the multi-buffer engine pays off even on
      // small pools once its set-up is shared by many of them.
      small[k]->Table.Build(DrawEngine::kMultiBuffer, 1, small[k]->Key,
                            small[k]->IssueID, small[k]->Rewards.Items);
      findTopPositions(*small[k]);
    }
  });
  for (Issue* issue : large) {
    issue->Table.Build(DrawEngine::kMultiBuffer, hardwareThreads(), issue->Key,
                       issue->IssueID, issue->Rewards.Items);
    findTopPositions(*issue);
  }
  std::uint64_t slots = 0;
  for (Issue* issue : issues) {
    tabled_.push_back(issue);
    tableBytes_ += issue->TableBytes();
    issue->LastUse = ++useClock_;
    slots += issue->Rewards.PoolSize;
  }
  tablesBuilt_.fetch_add(issues.size(), std::memory_order_relaxed);
  slotsShuffled_.fetch_add(slots, std::memory_order_relaxed);
}

void RecordComparer::dropTables(std::uint64_t keep) {
  if (tableBytes_ <= keep) return;
  std::sort(tabled_.begin(), tabled_.end(), [](const Issue* a, const Issue* b) {
    return a->LastUse < b->LastUse;
  });
  std::size_t dropped = 0;
  while (tableBytes_ > keep) {
    Issue* issue = tabled_[dropped++];
    tableBytes_ -= issue->TableBytes();
    issue->Table.Drop();
  }
  tabled_.erase(tabled_.begin(), tabled_.begin() + dropped);
}

void RecordComparer::resolveClaims(bool all) {
  for (Claim& claim : claims_) {
    if (claim.Line == nullptr) continue;
    CheckedLine& line = *claim.Line;
    const std::vector<RewardItem>& items = line.Rewards->Items;
    std::size_t index;
    if (claim.Owner != nullptr && claim.Owner->Table.Built()) {
      index = claim.Owner->Table.At(line.Slot);
    } else if (!all) {
      continue;
    } else if (claim.Owner != nullptr) {
      index = prizeOfSlot(claim.Owner->Key, line.IssueID, items,
                          line.Rewards->PoolSize, line.Slot);
    } else {
      index = prizeOfSlot(DrawKey(*line.SeedKey), line.IssueID, items,
                          line.Rewards->PoolSize, line.Slot);
    }
    line.WinIndex = index;
    line.Expected = items[index].ID;
    claim.Line = nullptr;
  }
}

}  // namespace lottery_verifier

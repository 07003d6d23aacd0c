#include "tools/lottery_verifier/audit/ledger_book.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstring>
#include <optional>
#include <thread>

#include "tools/lottery_verifier/verify/huge_pages.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/swap_targets.h"

namespace lottery_verifier {
namespace {

// Pools up to this size get their table at the first claim: building it
// costs little more than tracing one slot.
constexpr std::uint64_t kSmallPool = 1 << 16;

std::uint64_t pack(RecordPlace place) {
  assert(place.File < kMaxLedgers && place.Line >= 1 &&
         place.Line <= kMaxLines);
  return std::uint64_t{place.File} << 44 | place.Line;
}

RecordPlace unpack(std::uint64_t packed) {
  return RecordPlace{static_cast<std::uint32_t>(packed >> 44),
                     packed & kMaxLines};
}

// An issue's shuffled pool: the index of the reward list entry in each
// slot, in the narrowest type that holds every index.
class SlotTable {
 public:
  bool Built() const { return built_; }

  // Builds the table with swap targets from `engine` on up to `threads`
  // threads.
  void Build(DrawEngine engine, unsigned threads, const DrawKey& key,
             std::int64_t issueID, const std::vector<RewardItem>& rewards) {
    if (rewards.size() <= 0x100) {
      build(engine, threads, key, issueID, rewards, &narrow_);
    } else if (rewards.size() <= 0x10000) {
      build(engine, threads, key, issueID, rewards, &middle_);
    } else {
      build(engine, threads, key, issueID, rewards, &wide_);
    }
    built_ = true;
  }

  std::size_t At(std::uint64_t slot) const {
    if (!narrow_.empty()) return narrow_[slot];
    if (!middle_.empty()) return middle_[slot];
    return wide_[slot];
  }

 private:
  template <typename Index>
  static void build(DrawEngine engine, unsigned threads, const DrawKey& key,
                    std::int64_t issueID,
                    const std::vector<RewardItem>& rewards,
                    std::vector<Index>* slots) {
    *slots = expandSlots<Index>(rewards);
    shuffleSlots<Index>(engine, threads, key, issueID,
                        std::span<Index>(*slots));
  }

  bool built_ = false;
  std::vector<std::uint8_t> narrow_;
  std::vector<std::uint16_t> middle_;
  std::vector<std::uint32_t> wide_;
};

// The first claim of each claimed slot of a pool: an open-addressing table
// while few slots are claimed, an array over every slot once many are.
// Fresh memory is dear (each page is cleared, on some machines by the
// hypervisor too), so the array holds each claim's place in 32 bits where
// it can: as its distance from the issue's first record.
class ClaimIndex {
 public:
  // `first`: the issue's first record, which no claim comes before.
  ClaimIndex(std::uint64_t poolSize, RecordPlace first)
      : poolSize_(poolSize), base_(pack(first) - 1) {}

  // Records `place` as the claim of `slot` and returns nothing, or returns
  // the first claim when the slot was claimed before.
  std::optional<RecordPlace> Claim(std::uint64_t slot, RecordPlace place) {
    const std::uint64_t packed = pack(place);
    if (narrow_ != nullptr) {
      std::uint32_t& first = narrow_[slot];
      if (first != 0) return unpack(base_ + first);
      if (packed - base_ <= kNarrowMax) {
        first = static_cast<std::uint32_t>(packed - base_);
        ++distinct_;
        return std::nullopt;
      }
      widen();
    }
    std::uint64_t& first = wide_ != nullptr ? wide_[slot] : sparse(slot);
    if (first != 0) return unpack(first);
    first = packed;
    ++distinct_;
    // Past a 32nd of the slots claimed, the array costs at most 128 bytes
    // a claim (256 when wide), where the table takes 32 to 64.
    if (wide_ == nullptr && distinct_ > poolSize_ / 32) toArray(packed);
    return std::nullopt;
  }

  // The number of distinct slots claimed.
  std::uint64_t Distinct() const { return distinct_; }

 private:
  struct Entry {
    std::uint64_t Slot;   // the slot + 1; 0: empty
    std::uint64_t First;  // 0 until the claim is recorded
  };

  // The entry of `slot` in the table, made (with First 0) if there is none.
  std::uint64_t& sparse(std::uint64_t slot) {
    if ((distinct_ + 1) * 2 > mask_ + 1) grow();
    Entry& entry = find(entries_.get(), mask_, slot);
    entry.Slot = slot + 1;
    return entry.First;
  }

  // Where `slot` is, or the empty entry where it goes. Runs of 64 slots
  // keep their order, so that claims of neighbouring slots share cache
  // lines; the runs are spread by a multiplicative hash. A slot whose entry
  // is taken looks in the next run's place, one further on: an odd step
  // meets every entry of the table, and one is empty.
  static Entry& find(Entry* entries, std::size_t mask, std::uint64_t slot) {
    const std::uint64_t run = (slot >> 6) * 0x9e3779b97f4a7c15u;
    for (std::size_t at = ((run >> 32) << 6 | (slot & 63)) & mask;;
         at = (at + 65) & mask) {
      Entry& entry = entries[at];
      if (entry.Slot == 0 || entry.Slot == slot + 1) return entry;
    }
  }

  // Moves the table's claims to an array, narrow when `last`, the latest
  // claim, fits.
  void toArray(std::uint64_t last) {
    if (last - base_ <= kNarrowMax) {
      narrow_ = allocateZeroed<std::uint32_t>(poolSize_);
    } else {
      wide_ = allocateZeroed<std::uint64_t>(poolSize_);
    }
    for (std::size_t k = 0; k <= mask_; ++k) {
      const Entry& entry = entries_[k];
      if (entry.Slot == 0) continue;
      if (narrow_ != nullptr) {
        narrow_[entry.Slot - 1] =
            static_cast<std::uint32_t>(entry.First - base_);
      } else {
        wide_[entry.Slot - 1] = entry.First;
      }
    }
    entries_.reset();
    mask_ = 0;
  }

  // Moves the narrow array's claims to a wide one.
  void widen() {
    wide_ = allocateZeroed<std::uint64_t>(poolSize_);
    for (std::uint64_t k = 0; k < poolSize_; ++k) {
      if (narrow_[k] != 0) wide_[k] = base_ + narrow_[k];
    }
    narrow_.reset();
  }

  void grow() {
    const std::size_t size = entries_ == nullptr ? 64 : 2 * (mask_ + 1);
    ZeroedArray<Entry> grown = allocateZeroed<Entry>(size);
    if (entries_ != nullptr) {
      for (std::size_t k = 0; k <= mask_; ++k) {
        const Entry& entry = entries_[k];
        if (entry.Slot != 0)
          find(grown.get(), size - 1, entry.Slot - 1) = entry;
      }
    }
    entries_ = std::move(grown);
    mask_ = size - 1;
  }

  static constexpr std::uint64_t kNarrowMax = 0xffffffff;

  std::uint64_t poolSize_;
  std::uint64_t base_;  // packed, one before the issue's first record
  std::uint64_t distinct_ = 0;
  ZeroedArray<Entry> entries_;  // a power of two of them, at most half used
  std::size_t mask_ = 0;
  // At most one is set; 0: not claimed. narrow_ holds places less base_.
  ZeroedArray<std::uint32_t> narrow_;
  ZeroedArray<std::uint64_t> wide_;
};

}  // namespace

struct LedgerBook::Issue {
  Issue(RecordPlace first, const CheckedLine& line)
      : First(first),
        IssueID(line.IssueID),
        SeedKey(*line.SeedKey),
        Rewards(*line.Rewards),
        Key(SeedKey),
        Claims(line.Rewards->PoolSize, first) {}

  RecordPlace First;
  std::int64_t IssueID;
  std::vector<std::uint8_t> SeedKey;
  RewardList Rewards;  // its PoolSize is the issue's
  DrawKey Key;
  ClaimIndex Claims;
  std::uint64_t ClaimCount = 0;
  SlotTable Table;
  bool Pending = false;  // claimed in the batch being admitted
};

// The digests of the unlimited draws seen, each with its first record: an
// open-addressing table of 20-byte entries.
class LedgerBook::DrawSet {
 public:
  DrawSet() : entries_(allocateZeroed<Entry>(1 << 12)), size_(1 << 12) {}

  // Starts loading the entry where `digest` is looked for first.
  void Prefetch(const Digest& digest) const {
    __builtin_prefetch(&entries_[slotOf(keyOf(digest))]);
  }

  // Records `place` for `digest` and returns nothing, or returns the first
  // record of a digest seen before.
  std::optional<RecordPlace> Insert(const Digest& digest, RecordPlace place) {
    if ((used_ + 1) * 8 > size_ * 7) grow();
    const Key key = keyOf(digest);
    Entry& entry = find(key);
    if (!entry.Empty()) return unpack(entry.First());
    entry.Bits = key;
    entry.SetFirst(pack(place));
    ++used_;
    return std::nullopt;
  }

 private:
  // The first 96 bits of a digest name a draw here: two different draws
  // share them with a chance below 10^-11 even among 10^9 draws.
  using Key = std::array<std::uint8_t, 12>;
  // 20 bytes, all zero for an empty entry; the packed first record is kept
  // in two halves, so that no padding is needed.
  struct Entry {
    Key Bits;
    std::uint32_t FirstLow;
    std::uint32_t FirstHigh;

    bool Empty() const { return FirstLow == 0 && FirstHigh == 0; }
    std::uint64_t First() const {
      return std::uint64_t{FirstHigh} << 32 | FirstLow;
    }
    void SetFirst(std::uint64_t first) {
      FirstLow = static_cast<std::uint32_t>(first);
      FirstHigh = static_cast<std::uint32_t>(first >> 32);
    }
  };
  static_assert(sizeof(Entry) == 20);
  using Entries = ZeroedArray<Entry>;

  static Key keyOf(const Digest& digest) {
    Key key;
    std::memcpy(key.data(), digest.data(), key.size());
    return key;
  }

  std::size_t slotOf(const Key& key) const {
    std::uint64_t hash;
    std::memcpy(&hash, key.data(), sizeof hash);
    return hash & (size_ - 1);
  }

  Entry& find(const Key& key) {
    const std::size_t mask = size_ - 1;
    for (std::size_t at = slotOf(key);; at = (at + 1) & mask) {
      Entry& entry = entries_[at];
      if (entry.Empty() || entry.Bits == key) return entry;
    }
  }

  void grow() {
    Entries old = allocateZeroed<Entry>(size_ * 2);
    old.swap(entries_);
    const std::size_t oldSize = size_;
    size_ *= 2;
    for (std::size_t k = 0; k < oldSize; ++k) {
      if (!old[k].Empty()) find(old[k].Bits) = old[k];
    }
  }

  Entries entries_;
  std::size_t size_;
  std::size_t used_ = 0;
};

LedgerBook::LedgerBook() : draws_(std::make_unique<DrawSet>()) {}

LedgerBook::~LedgerBook() = default;

void LedgerBook::admitIchiban(RecordPlace place, CheckedLine* line) {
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
  if (!inserted && (*line->SeedKey != issue.SeedKey ||
                    line->Rewards->Fingerprint != issue.Rewards.Fingerprint)) {
    line->ConflictsWith = issue.First;
    claims_.push_back({line, nullptr});
    return;
  }
  line->DuplicateOf = issue.Claims.Claim(line->Slot, place);
  ++issue.ClaimCount;
  if (issue.Table.Built()) {
    line->Expected = issue.Rewards.Items[issue.Table.At(line->Slot)].ID;
    return;
  }
  issue.Pending = true;
  claims_.push_back({line, &issue});
}

std::size_t LedgerBook::DigestHash::operator()(const Digest& digest) const {
  std::size_t hash;
  std::memcpy(&hash, digest.data(), sizeof hash);
  return hash;
}

void LedgerBook::tally(RecordPlace place, const CheckedLine& line) {
  if (lastTally_ == kNoTally || line.Rewards->Fingerprint != lastList_) {
    auto [at, inserted] =
        tallyOf_.try_emplace(line.Rewards->Fingerprint, tallies_.size());
    if (inserted) {
      tallies_.push_back(
          {std::make_shared<const RewardList>(*line.Rewards), place,
           std::vector<std::uint64_t>(line.Rewards->Items.size())});
    }
    lastList_ = line.Rewards->Fingerprint;
    lastTally_ = at->second;
  }
  ++tallies_[lastTally_].Observed[line.WinIndex];
}

std::vector<IssueCoverage> LedgerBook::Coverage() const {
  std::vector<IssueCoverage> coverage;
  coverage.reserve(issueOrder_.size());
  for (const Issue* issue : issueOrder_) {
    coverage.push_back(
        {issue->IssueID, issue->Rewards.PoolSize, issue->Claims.Distinct()});
  }
  return coverage;
}

void LedgerBook::Admit(std::uint32_t file, std::span<CheckedLine> lines) {
  // The table's entries are met in no order: each is fetched from memory a
  // few records ahead of its turn.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k + kAhead < lines.size()) {
      const CheckedLine& later = lines[k + kAhead];
      if (!later.Invalid && later.Mode == DrawMode::kUnlimited) {
        draws_->Prefetch(later.DrawDigest);
      }
    }
    CheckedLine& line = lines[k];
    if (line.Invalid) continue;
    const RecordPlace place{file, line.Line};
    if (line.Mode == DrawMode::kUnlimited) {
      ++unlimitedDraws_;
      line.RepeatOf = draws_->Insert(line.DrawDigest, place);
      tally(place, line);
    } else {
      admitIchiban(place, &line);
    }
  }
}

void LedgerBook::Resolve() {
  // Tables wanted now: small pools at once, others from the second claim.
  std::vector<Issue*> small, large;
  for (const Claim& claim : claims_) {
    Issue* issue = claim.Owner;
    if (issue == nullptr || !issue->Pending) continue;
    issue->Pending = false;
    assert(!issue->Table.Built());  // Admit resolves those claims itself
    if (issue->Rewards.PoolSize <= kSmallPool) {
      small.push_back(issue);
    } else if (issue->ClaimCount >= 2) {
      large.push_back(issue);
    }
  }
  // Small tables are built side by side, one issue per thread at a time;
  // a large one uses every thread by itself.
  std::atomic<std::size_t> next{0};
  auto buildSmall = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < small.size();) {
      // One thread per table: the multi-buffer engine pays off even on
      // small pools once its set-up is shared by many of them.
      small[k]->Table.Build(DrawEngine::kMultiBuffer, 1, small[k]->Key,
                            small[k]->IssueID, small[k]->Rewards.Items);
    }
  };
  {
    std::vector<std::jthread> helpers;
    const unsigned threads = small.size() > 1 ? hardwareThreads() : 1;
    for (unsigned t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(buildSmall);
      } catch (const std::system_error&) {
        break;  // the threads running do the work
      }
    }
    buildSmall();
  }  // the helpers are joined here
  for (Issue* issue : large) {
    issue->Table.Build(DrawEngine::kMultiBuffer, hardwareThreads(), issue->Key,
                       issue->IssueID, issue->Rewards.Items);
  }

  for (const Claim& claim : claims_) {
    CheckedLine& line = *claim.Line;
    const std::vector<RewardItem>& items = line.Rewards->Items;
    std::size_t index;
    if (claim.Owner != nullptr && claim.Owner->Table.Built()) {
      index = claim.Owner->Table.At(line.Slot);
    } else if (claim.Owner != nullptr) {
      index = prizeOfSlot(claim.Owner->Key, line.IssueID, items,
                          line.Rewards->PoolSize, line.Slot);
    } else {
      index = prizeOfSlot(DrawKey(*line.SeedKey), line.IssueID, items,
                          line.Rewards->PoolSize, line.Slot);
    }
    line.Expected = items[index].ID;
  }
  claims_.clear();
}

}  // namespace lottery_verifier

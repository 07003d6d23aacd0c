// The ScreenCounts's encoding, for books made in other processes: the
// window rule, the weight lists, the pool lists, the issues, the players'
// entries and the runs of claims, each after its count. A screen's own
// counts are encoded in its file (odds_drift.cc, pity_pattern.cc,
// slot_position.cc).

#include <algorithm>
#include <cassert>

#include "tools/lottery_verifier/audit/screens/odds_drift.h"
#include "tools/lottery_verifier/audit/screens/pity_pattern.h"
#include "tools/lottery_verifier/audit/screens/screen_codec.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/slot_position.h"

namespace lottery_verifier {
namespace {

// The least bytes of each item a count counts: fields of variable length
// (texts, entries, windows) at their least.
// Top entries: their count, a Bool each, the probability and the slots.
constexpr std::size_t kTopEntryBytes = kBoolBytes;
constexpr std::size_t kLeastTopBytes = kU64Bytes + kF64Bytes + kU64Bytes;
// A weight list: fingerprint, text, first record, entries, top entries,
// draws, top outcomes, draws without a time, its windows by time and by
// lines (two counts) and its finished runs.
constexpr std::size_t kLeastWeightListBytes =
    kDigestBytes + kLengthBytes + 2 * kU64Bytes + kLeastTopBytes +
    3 * kU64Bytes + 2 * kU64Bytes + kGapsBytes;
// A pool list's prize: ID, name, weight and count.
constexpr std::size_t kLeastRewardItemBytes =
    kI64Bytes + kLengthBytes + 2 * kI64Bytes;
// A pool list: fingerprint, text, first record, prizes, pool size and top
// entries (then the claims of each prize).
constexpr std::size_t kLeastPoolListBytes = kDigestBytes + kLengthBytes +
                                            kU64Bytes + kU64Bytes + kU64Bytes +
                                            kLeastTopBytes;
// An issue: ID, pool list, claims, top prizes and the positions of its
// table.
constexpr std::size_t kIssueBytes = kI64Bytes + 3 * kU64Bytes + kPositionsBytes;
// A player's entry of a list: player, list, Topped, first record, draws,
// top outcomes, Lead and Tail.
constexpr std::size_t kUserBytes =
    kI64Bytes + kU64Bytes + kBoolBytes + 5 * kU64Bytes;
// A run of claims: player, pool list and length.
constexpr std::size_t kClaimRunBytes = kI64Bytes + 2 * kU64Bytes;

// A list as a player's entry and a run of claims name it: its number, with
// kPoolListBit set for a pool list.
constexpr std::uint64_t kPoolListBit = std::uint64_t{1} << 31;

std::uint64_t encodeList(ListRef list) {
  assert(list.Index < kPoolListBit);
  return list.Kind == ListKind::kPool ? kPoolListBit | list.Index : list.Index;
}

// Reads the list that encodeList wrote as `code`; false when no list has
// that code.
bool decodeList(std::uint64_t code, ListRef* list) {
  if (code >= 2 * kPoolListBit) return false;
  list->Kind =
      (code & kPoolListBit) != 0 ? ListKind::kPool : ListKind::kWeights;
  list->Index = static_cast<std::uint32_t>(code & ~kPoolListBit);
  return true;
}

void encodeTop(const TopEntries& top, ByteWriter& out) {
  out.U64(top.Top.size());
  for (bool entry : top.Top) out.Bool(entry);
  out.F64(top.Probability);
  out.U64(top.Slots);
}

TopEntries decodeTop(ByteReader& in) {
  TopEntries top;
  top.Top.resize(in.Count(kTopEntryBytes));
  for (std::size_t k = 0; k < top.Top.size(); ++k) top.Top[k] = in.Bool();
  top.Probability = in.F64();
  top.Slots = in.U64();
  return top;
}

// A weight list's top entries as a pool's are written, with no slots.
void encodeTop(const WeightTop& top, std::size_t entries, ByteWriter& out) {
  out.U64(entries);
  for (std::size_t k = 0; k < entries; ++k) out.Bool(top[k]);
  out.F64(top.Probability);
  out.U64(0);
}

void encodeWeights(const WeightScreens& list, ByteWriter& out) {
  out.Fixed(list.Fingerprint);
  out.Bytes(*list.Text);
  out.U64(list.FirstRecord);
  out.U64(list.Size);
  encodeTop(list.Top, list.Size, out);
  out.U64(list.Draws);
  out.U64(list.Tops);
  out.U64(list.Untimed);
  encodeWindows(list, out);
  encodeGaps(list, out);
}

WeightScreens decodeWeights(ByteReader& in) {
  WeightScreens list;
  list.Fingerprint = in.Fixed<sizeof(Digest)>();
  list.Text = std::make_shared<const std::string>(in.Bytes());
  list.FirstRecord = in.U64();
  list.Size = in.U64();
  const TopEntries top = decodeTop(in);
  if (top.Top.size() != list.Size) in.fail();
  list.Top = WeightTop(top);
  list.Draws = in.U64();
  list.Tops = in.U64();
  list.Untimed = in.U64();
  decodeWindows(in, list);
  decodeGaps(in, list);
  return list;
}

void encodePool(const PoolScreens& pool, ByteWriter& out) {
  out.Fixed(pool.Fingerprint);
  out.Bytes(pool.Text);
  out.U64(pool.FirstRecord);
  out.U64(pool.Items.size());
  for (const RewardItem& item : pool.Items) {
    out.I64(item.ID);
    out.Bytes(item.Name);
    out.I64(item.Weight);
    out.I64(item.Count);
  }
  out.U64(pool.PoolSize);
  encodeTop(pool.Top, out);
  for (std::uint64_t n : pool.Observed) out.U64(n);
}

PoolScreens decodePool(ByteReader& in) {
  PoolScreens pool;
  pool.Fingerprint = in.Fixed<sizeof(Digest)>();
  pool.Text = std::string(in.Bytes());
  pool.FirstRecord = in.U64();
  pool.Items.resize(in.Count(kLeastRewardItemBytes));
  for (RewardItem& item : pool.Items) {
    item.ID = in.I64();
    item.Name = std::string(in.Bytes());
    item.Weight = in.I64();
    item.Count = in.I64();
  }
  pool.PoolSize = in.U64();
  pool.Top = decodeTop(in);
  if (pool.Top.Top.size() != pool.Items.size()) in.fail();
  pool.Observed.resize(in.Ok() ? pool.Items.size() : 0);
  for (std::uint64_t& n : pool.Observed) n = in.U64();
  return pool;
}

}  // namespace

void ScreenCounts::Encode(ByteWriter& out) const {
  out.I64(windows_.Seconds);
  out.U64(windows_.Lines);
  out.U64(weights_.size());
  for (const WeightScreens& list : weights_) encodeWeights(list, out);
  out.U64(pools_.size());
  for (const PoolScreens& pool : pools_) encodePool(pool, out);
  out.U64(issues_.size());
  for (const IssueScreens& issue : issues_) {
    out.I64(issue.IssueID);
    out.U64(issue.Pool);
    out.U64(issue.Claims);
    out.U64(issue.Tops);
    encodePositions(issue.Positions, out);
  }
  out.U64(users_.Size());
  users_.ForEach([&](const UserCounts& user) {
    out.I64(user.UserID);
    out.U64(encodeList(user.List()));
    out.Bool(user.Topped);
    out.U64(user.FirstRecord);
    out.U64(user.Draws);
    out.U64(user.Tops);
    out.U64(user.Lead);
    out.U64(user.Tail);
  });
  out.U64(runs_.size());
  for (const ClaimRun& run : runs_) {
    out.I64(run.UserID);
    out.U64(encodeList(run.List()));
    out.U64(run.Length);
  }
}

bool ScreenCounts::decodeLists(ByteReader& in) {
  windows_.Seconds = in.I64();
  windows_.Lines = in.U64();
  if (windows_.Seconds < 1 || windows_.Lines < 1) in.fail();
  for (std::uint64_t k = in.Count(kLeastWeightListBytes); in.Ok() && k > 0;
       --k) {
    WeightScreens list = decodeWeights(in);
    const bool added =
        weightIndex_
            .FindOrAdd(list.Fingerprint,
                       [&](std::size_t k) { return weightDigest(k); })
            .second;
    if (!added) in.fail();  // each list once
    if (!in.Ok()) break;
    weights_.push_back(std::move(list));
    users_.AddList(weightRef(weights_.size() - 1),
                   listKey(weights_.back().Fingerprint));
  }
  for (std::uint64_t k = in.Count(kLeastPoolListBytes); in.Ok() && k > 0; --k) {
    pools_.push_back(decodePool(in));
    poolIndex_.emplace(pools_.back().Fingerprint, pools_.size() - 1);
    users_.AddList(poolRef(pools_.size() - 1),
                   listKey(pools_.back().Fingerprint));
  }
  for (std::uint64_t k = in.Count(kIssueBytes); in.Ok() && k > 0; --k) {
    IssueScreens issue;
    issue.IssueID = in.I64();
    issue.Pool = in.U64();
    issue.Claims = in.U64();
    issue.Tops = in.U64();
    issue.Positions = decodePositions(in);
    if (issue.Pool >= pools_.size()) in.fail();
    issues_.push_back(issue);
    issueIndex_.emplace(issue.IssueID, issues_.size() - 1);
  }
  return in.Ok();
}

namespace {

// The sizes of a book's lists and issues, which its players' entries name.
struct ScreenCountsSizes {
  std::size_t Weights, Pools, Issues;
};

// Reads a player's entry; false unless it names lists and issues of a book
// of `sizes`.
bool readUser(ByteReader& in, const ScreenCountsSizes& sizes,
              UserCounts* user) {
  user->UserID = in.I64();
  ListRef list;
  const bool named = decodeList(in.U64(), &list);
  user->ListIndex = list.Index;
  user->Kind = list.Kind;
  user->Topped = in.Bool();
  user->FirstRecord = in.U64();
  user->Draws = in.U64();
  user->Tops = in.U64();
  user->Lead = in.U64();
  user->Tail = in.U64();
  if (!in.Ok() || !named || user->Draws == 0) return false;
  if (list.Kind == ListKind::kWeights) return list.Index < sizes.Weights;
  return list.Index < sizes.Pools && runIssue(user->Lead) < sizes.Issues &&
         runIssue(user->Tail) < sizes.Issues;
}

// Reads a run of claims; false unless it names a pool list of a book of
// `sizes`.
bool readRun(ByteReader& in, const ScreenCountsSizes& sizes, ClaimRun* run) {
  run->UserID = in.I64();
  ListRef list;
  const bool named = decodeList(in.U64(), &list);
  run->Pool = list.Index;
  run->Length = in.U64();
  return in.Ok() && named && list.Kind == ListKind::kPool &&
         list.Index < sizes.Pools;
}

}  // namespace

bool ScreenCounts::Decode(ByteReader& in) {
  if (!decodeLists(in)) return false;
  const ScreenCountsSizes sizes{weights_.size(), pools_.size(), issues_.size()};
  for (std::uint64_t k = in.Count(kUserBytes); k > 0; --k) {
    UserCounts read;
    if (!readUser(in, sizes, &read)) return false;
    UserCounts& entry = users_.Find(read.UserID, read.List());
    if (entry.Draws != 0) return false;  // each player's list once
    entry = read;
  }
  for (std::uint64_t k = in.Count(kClaimRunBytes); k > 0; --k) {
    ClaimRun run;
    if (!readRun(in, sizes, &run)) return false;
    runs_.push_back(run);
  }
  return in.Ok();
}

bool ScreenCounts::MergeEncoded(ByteReader& in) {
  ScreenCounts later;
  if (!later.decodeLists(in)) return false;
  const ScreenCountsSizes sizes{later.weights_.size(), later.pools_.size(),
                                later.issues_.size()};
  const std::vector<std::size_t> weights =
      mergeWeights(std::move(later.weights_));
  const std::vector<std::size_t> pools = mergePools(std::move(later.pools_));
  const std::vector<std::size_t> issues =
      mergeIssues(std::move(later.issues_), pools);
  lastWeightIndex_ = kNone;
  lastPoolIndex_ = kNone;
  for (std::uint64_t k = in.Count(kUserBytes); k > 0; --k) {
    UserCounts read;
    if (!readUser(in, sizes, &read)) return false;
    mergeUser(read, weights, pools, issues);
  }
  for (std::uint64_t k = in.Count(kClaimRunBytes); k > 0; --k) {
    ClaimRun run;
    if (!readRun(in, sizes, &run)) return false;
    run.Pool = static_cast<std::uint32_t>(pools[run.Pool]);
    runs_.push_back(run);
  }
  return in.Ok();
}

}  // namespace lottery_verifier

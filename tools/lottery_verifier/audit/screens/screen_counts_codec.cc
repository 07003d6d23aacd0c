// The ScreenCounts's encoding, for books made in other processes: the
// window rule, the weight lists, the pool lists, the issues, the players'
// entries and the runs of claims, each after its count. A screen's own
// counts are encoded in its file (odds_drift.cc, pity_pattern.cc,
// slot_position.cc, top_absence.cc, stake_dependence.cc).

#include <algorithm>
#include <cassert>

#include "tools/lottery_verifier/audit/screens/odds_drift.h"
#include "tools/lottery_verifier/audit/screens/pity_pattern.h"
#include "tools/lottery_verifier/audit/screens/screen_codec.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/slot_position.h"
#include "tools/lottery_verifier/audit/screens/top_absence.h"
#include "tools/lottery_verifier/audit/screens/stake_dependence.h"

namespace lottery_verifier {
namespace {

// The least bytes of each item a count counts: fields of variable length
// (texts, entries, windows) at their least.
// Top entries: their count, a Bool each, the probability and the slots.
constexpr std::size_t kTopEntryBytes = kBoolBytes;
constexpr std::size_t kLeastTopBytes = kU64Bytes + kF64Bytes + kU64Bytes;
// A weight list: fingerprint, text, first record, entries, top entries,
// draws, top outcomes, draws without a time, its windows by time and by
// lines (two counts), its finished runs, its runs without a top outcome and
// its stake bins.
constexpr std::size_t kLeastWeightListBytes =
    kDigestBytes + kLengthBytes + 2 * kU64Bytes + kLeastTopBytes +
    3 * kU64Bytes + 2 * kU64Bytes + kGapsBytes + kAbsenceBytes +
    kLeastStakesBytes;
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

// Reads the list that encodeList wrote as field `field`; fails `in` on
// that field when no list has the code read.
ListRef decodeList(ByteReader& in, std::string_view field) {
  const std::uint64_t code = in.U64(field);
  if (code >= 2 * kPoolListBit) {
    in.fail(field);
    return {};
  }
  return {(code & kPoolListBit) != 0 ? ListKind::kPool : ListKind::kWeights,
          static_cast<std::uint32_t>(code & ~kPoolListBit)};
}

void encodeTop(const TopEntries& top, ByteWriter& out) {
  out.U64(top.Top.size());
  for (bool entry : top.Top) out.Bool(entry);
  out.F64(top.Probability);
  out.U64(top.Slots);
}

// Reads what encodeTop wrote; fails `in` unless it has `entries` entries.
TopEntries decodeTop(ByteReader& in, std::size_t entries) {
  TopEntries top;
  top.Top.resize(in.Count("top entry count", kTopEntryBytes));
  if (top.Top.size() != entries) in.fail();
  for (std::size_t k = 0; k < top.Top.size(); ++k) {
    top.Top[k] = in.Bool("top entry");
  }
  top.Probability = in.F64("top probability");
  top.Slots = in.U64("top slots");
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
  encodeAbsence(list, out);
  encodeStakes(list, out);
}

WeightScreens decodeWeights(ByteReader& in) {
  WeightScreens list;
  list.Fingerprint = in.Fixed<sizeof(Digest)>("weight list fingerprint");
  list.Text = std::make_shared<const std::string>(in.Bytes("weight list text"));
  list.FirstRecord = in.U64("weight list first record");
  list.Size = in.U64("weight list entries");
  list.Top = WeightTop(decodeTop(in, in.Ok() ? list.Size : 0));
  list.Draws = in.U64("weight list draws");
  list.Tops = in.U64("weight list tops");
  list.Untimed = in.U64("weight list untimed draws");
  decodeWindows(in, list);
  decodeGaps(in, list);
  decodeAbsence(in, list);
  decodeStakes(in, list);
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
  pool.Fingerprint = in.Fixed<sizeof(Digest)>("pool list fingerprint");
  pool.Text = std::string(in.Bytes("pool list text"));
  pool.FirstRecord = in.U64("pool list first record");
  pool.Items.resize(in.Count("prize count", kLeastRewardItemBytes));
  for (RewardItem& item : pool.Items) {
    item.ID = in.I64("prize id");
    item.Name = std::string(in.Bytes("prize name"));
    item.Weight = in.I64("prize weight");
    item.Count = in.I64("prize copies");
  }
  pool.PoolSize = in.U64("pool size");
  pool.Top = decodeTop(in, pool.Items.size());
  pool.Observed.resize(in.Ok() ? pool.Items.size() : 0);
  for (std::uint64_t& n : pool.Observed) n = in.U64("prize claims");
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
  // The players' entries, of weight lists then of pool lists, each kind's
  // two runs and flag in the same fields.
  out.U64(PlayerEntries());
  auto player = [&](const auto& user, ListRef list, bool flag,
                    std::uint64_t first, std::uint64_t last) {
    out.I64(user.UserID);
    out.U64(encodeList(list));
    out.Bool(flag);
    out.U64(user.FirstRecord);
    out.U64(user.Draws);
    out.U64(user.Tops);
    out.U64(first);
    out.U64(last);
  };
  weightPlayers_.ForEach([&](const WeightPlayer& user) {
    player(user, weightRef(user.ListIndex), user.Topped, user.Lead, user.Tail);
  });
  poolPlayers_.ForEach([&](const PoolPlayer& user) {
    player(user, poolRef(user.ListIndex), user.OneRun, user.FirstRun,
           user.LastRun);
  });
  out.U64(runs_.size());
  for (const ClaimRun& run : runs_) {
    out.I64(run.UserID);
    out.U64(encodeList(run.List()));
    out.U64(run.Length);
  }
}

Status ScreenCounts::decodeLists(ByteReader& in) {
  windows_.Seconds = in.I64("window seconds");
  if (windows_.Seconds < 1) in.fail();
  windows_.Lines = in.U64("window lines");
  if (windows_.Lines < 1) in.fail();
  for (std::uint64_t k = in.Count("weight list count", kLeastWeightListBytes);
       in.Ok() && k > 0; --k) {
    WeightScreens list = decodeWeights(in);
    const bool added =
        weightIndex_
            .FindOrAdd(list.Fingerprint,
                       [&](std::size_t k) { return weightDigest(k); })
            .second;
    if (!added) in.fail("weight list fingerprint");  // each list once
    if (!in.Ok()) break;
    weights_.push_back(std::move(list));
    weightPlayers_.AddList(static_cast<std::uint32_t>(weights_.size() - 1),
                           listKey(weights_.back().Fingerprint));
  }
  for (std::uint64_t k = in.Count("pool list count", kLeastPoolListBytes);
       in.Ok() && k > 0; --k) {
    PoolScreens pool = decodePool(in);
    if (!poolIndex_.emplace(pool.Fingerprint, pools_.size()).second) {
      in.fail("pool list fingerprint");  // each list once
    }
    if (!in.Ok()) break;
    pools_.push_back(std::move(pool));
    poolPlayers_.AddList(static_cast<std::uint32_t>(pools_.size() - 1),
                         listKey(pools_.back().Fingerprint));
  }
  for (std::uint64_t k = in.Count("issue count", kIssueBytes); in.Ok() && k > 0;
       --k) {
    IssueScreens issue;
    issue.IssueID = in.I64("issue id");
    issue.Pool = in.U64("issue pool");
    if (issue.Pool >= pools_.size()) in.fail();
    issue.Claims = in.U64("issue claims");
    issue.Tops = in.U64("issue tops");
    issue.Positions = decodePositions(in);
    if (!issueIndex_.emplace(issue.IssueID, issues_.size()).second) {
      in.fail("issue id");  // each issue once
    }
    if (!in.Ok()) break;
    issues_.push_back(issue);
  }
  return in.Check();
}

namespace {

// The sizes of a book's lists and issues, which its players' entries name.
struct ScreenCountsSizes {
  std::size_t Weights, Pools, Issues;
};

// A player's entry as encoded: either kind's.
struct EncodedPlayer {
  ListRef List;
  WeightPlayer Weights;  // when List is a weight list
  PoolPlayer Pool;       // when a pool list
};

// Reads a player's entry; fails `in` unless it names lists and issues of
// a book of `sizes`.
EncodedPlayer readPlayer(ByteReader& in, const ScreenCountsSizes& sizes) {
  EncodedPlayer read;
  const std::int64_t userID = in.I64("player id");
  read.List = decodeList(in, "player list");
  const bool pool = read.List.Kind == ListKind::kPool;
  if (read.List.Index >= (pool ? sizes.Pools : sizes.Weights)) in.fail();
  const bool flag = in.Bool("player topped");
  const std::uint64_t firstRecord = in.U64("player first record");
  const std::uint64_t draws = in.U64("player draws");
  if (draws == 0) in.fail();
  const std::uint64_t tops = in.U64("player tops");
  const std::uint64_t first = in.U64("player lead");
  if (pool && runIssue(first) >= sizes.Issues) in.fail();
  const std::uint64_t last = in.U64("player tail");
  if (pool && runIssue(last) >= sizes.Issues) in.fail();
  if (pool) {
    read.Pool = {userID, read.List.Index, flag, firstRecord, draws,
                 tops,   first,           last};
  } else {
    read.Weights = {userID, read.List.Index, flag, firstRecord, draws,
                    tops,   first,           last};
  }
  return read;
}

// Reads a run of claims; fails `in` unless it names a pool list of a book
// of `sizes`.
ClaimRun readRun(ByteReader& in, const ScreenCountsSizes& sizes) {
  ClaimRun run;
  run.UserID = in.I64("claim run player");
  const ListRef list = decodeList(in, "claim run list");
  if (list.Kind != ListKind::kPool || list.Index >= sizes.Pools) in.fail();
  run.Pool = list.Index;
  run.Length = in.U64("claim run length");
  return run;
}

}  // namespace

Status ScreenCounts::Decode(ByteReader& in) {
  if (Status lists = decodeLists(in); !lists) return lists;
  const ScreenCountsSizes sizes{weights_.size(), pools_.size(), issues_.size()};
  for (std::uint64_t k = in.Count("player count", kUserBytes); k > 0; --k) {
    const EncodedPlayer read = readPlayer(in, sizes);
    if (!in.Ok()) break;
    // Each player's list once.
    if (read.List.Kind == ListKind::kWeights) {
      WeightPlayer& entry =
          weightPlayers_.Find(read.Weights.UserID, read.List.Index);
      if (entry.Draws != 0) in.fail("player list");
      entry = read.Weights;
    } else {
      PoolPlayer& entry = poolPlayers_.Find(read.Pool.UserID, read.List.Index);
      if (entry.Draws != 0) in.fail("player list");
      entry = read.Pool;
    }
    if (!in.Ok()) break;
  }
  for (std::uint64_t k = in.Count("claim run count", kClaimRunBytes); k > 0;
       --k) {
    const ClaimRun run = readRun(in, sizes);
    if (!in.Ok()) break;
    runs_.push_back(run);
  }
  return in.Check();
}

Status ScreenCounts::MergeEncoded(ByteReader& in) {
  ScreenCounts later;
  if (Status lists = later.decodeLists(in); !lists) return lists;
  const ScreenCountsSizes sizes{later.weights_.size(), later.pools_.size(),
                                later.issues_.size()};
  const std::vector<std::size_t> weights =
      mergeWeights(std::move(later.weights_));
  const std::vector<std::size_t> pools = mergePools(std::move(later.pools_));
  const std::vector<std::size_t> issues =
      mergeIssues(std::move(later.issues_), pools);
  lastWeightIndex_ = kNone;
  lastPoolIndex_ = kNone;
  for (std::uint64_t k = in.Count("player count", kUserBytes); k > 0; --k) {
    const EncodedPlayer read = readPlayer(in, sizes);
    if (!in.Ok()) break;
    if (read.List.Kind == ListKind::kWeights) {
      mergePlayer(read.Weights, weights);
    } else {
      mergePlayer(read.Pool, pools, issues);
    }
  }
  for (std::uint64_t k = in.Count("claim run count", kClaimRunBytes); k > 0;
       --k) {
    ClaimRun run = readRun(in, sizes);
    if (!in.Ok()) break;
    run.Pool = static_cast<std::uint32_t>(pools[run.Pool]);
    runs_.push_back(run);
  }
  return in.Check();
}

}  // namespace lottery_verifier

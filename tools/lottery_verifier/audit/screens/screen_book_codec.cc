// The ScreenBook's encoding, for books made in other processes.

#include <algorithm>

#include "tools/lottery_verifier/audit/screens/screen_book.h"

namespace lottery_verifier {
namespace {

// decodeTop reads this layout for both kinds of list: the count of entries, a flag for each, the
// probability, the slots. A change here must be made in the WeightTop overload and in decodeTop
// too.
void encodeTop(const TopEntries& top, ByteWriter& out) {
  out.U64(top.Top.size());
  for (bool entry : top.Top) out.Bool(entry);
  out.F64(top.Probability);
  out.U64(top.Slots);
}

TopEntries decodeTop(ByteReader& in) {
  TopEntries top;
  // Count is given the least bytes one entry takes, here 1 for a flag.
  top.Top.resize(in.Count(1));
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
  // Fills the place of the slots, which decodeTop reads for either kind of list.
  out.U64(0);
}

// Windows are written with every cell, 0 past their list's.
void encodeWindow(const DriftWindow& window, ByteWriter& out) {
  for (std::size_t c = 0; c < kDriftCells; ++c) out.U64(window.Cells[c]);
  out.U64(window.First);
  // The time is written even when there is none, as 0 after a false flag, so that a window has one
  // size; a real time of 0 is told apart by its flag.
  out.Bool(window.Time.has_value());
  out.I64(window.Time.value_or(0));
}

// Fails `in` when a cell past the list's `cells` is not 0.
void decodeWindow(ByteReader& in, std::size_t cells, DriftWindow& window) {
  if (window.Cells.Size() != cells) window.Cells = DriftCells(cells);
  for (std::size_t c = 0; c < kDriftCells; ++c) {
    const std::uint64_t draws = in.U64();
    if (c < cells) {
      // Draws are added, not set, so the window must come in with zero counts; decodeWeights sees
      // to that by failing on a key read twice.
      window.Cells.Add(c, draws);
    } else if (draws != 0) {
      in.fail();
    }
  }
  window.First = in.U64();
  const bool timed = in.Bool();
  // Read whether or not the window has a time, to leave `in` at what follows the window.
  const std::int64_t time = in.I64();
  if (timed) window.Time = time;
}

// The 17 are First (8), the flag for a time (1) and the time (8); it must change together with
// encodeWindow.
constexpr std::size_t kWindowBytes = kDriftCells * 8 + 17;

void encodeGaps(const GapBins& gaps, ByteWriter& out) {
  for (std::uint64_t n : gaps.AtRisk) out.U64(n);
  for (std::uint64_t n : gaps.Tops) out.U64(n);
  out.U64(gaps.Runs);
}

GapBins decodeGaps(ByteReader& in) {
  GapBins gaps;
  for (std::uint64_t& n : gaps.AtRisk) n = in.U64();
  for (std::uint64_t& n : gaps.Tops) n = in.U64();
  gaps.Runs = in.U64();
  return gaps;
}

void encodeWeights(const WeightScreens& list, ByteWriter& out) {
  out.Fixed(list.Fingerprint);
  out.Bytes(*list.Text);
  out.U64(list.First);
  out.U64(list.Size);
  encodeTop(list.Top, list.Size, out);
  out.U64(list.Draws);
  out.U64(list.Tops);
  out.U64(list.Untimed);
  out.U64(list.ByTime.size());
  for (const auto& [key, window] : list.ByTime) {
    out.I64(key);
    encodeWindow(window, out);
  }
  // A line window that stands in the time window is written as its own.
  if (list.LinesShadow != kNoLinesShadow) {
    // The shadow needs a window in ByTime, whose first is written here, and none in ByLines: the
    // count of 1 leaves no room for windows from the loop below. decodeWeights puts this one in
    // ByLines like any other.
    out.U64(1);
    out.U64(linesWindowFile(list.LinesShadow));
    out.U64(linesWindowOf(list.LinesShadow));
    encodeWindow((*list.ByTime.begin()).second, out);
  }
  if (list.LinesShadow == kNoLinesShadow) out.U64(list.ByLines.size());
  for (const auto& [key, window] : list.ByLines) {
    out.U64(linesWindowFile(key));
    out.U64(linesWindowOf(key));
    encodeWindow(window, out);
  }
  // A list with no gaps is written as zero bins, and their Runs of 0 makes decodeWeights leave
  // Gaps null.
  encodeGaps(list.Gaps != nullptr ? *list.Gaps : GapBins{}, out);
}

WeightScreens decodeWeights(ByteReader& in) {
  WeightScreens list;
  list.Fingerprint = in.Fixed<sizeof(Digest)>();
  list.Text = std::make_shared<const std::string>(in.Bytes());
  list.First = in.U64();
  list.Size = in.U64();
  const TopEntries top = decodeTop(in);
  // Size is written apart from the flags, and the windows' cells are reckoned from it, so the two
  // must agree.
  if (top.Top.size() != list.Size) in.fail();
  list.Top = WeightTop(top);
  list.Draws = in.U64();
  list.Tops = in.U64();
  list.Untimed = in.U64();
  const std::size_t cells = driftCellsOf(list.Size);
  for (std::uint64_t k = in.Count(8 + kWindowBytes); in.Ok() && k > 0; --k) {
    const std::int64_t key = in.I64();
    DriftWindow& window = list.ByTime.At(key, cells);
    // A repeated key finds the window filled before, whose First is then set; reading into it
    // again would add the second counts to the first.
    if (window.First != 0) in.fail();  // each window once
    decodeWindow(in, cells, window);
  }
  for (std::uint64_t k = in.Count(16 + kWindowBytes); in.Ok() && k > 0; --k) {
    const std::uint64_t file = in.U64();
    const std::uint64_t key = in.U64();
    // Checked before the cast below, which would cut a file of 2^32 + 1 to 1 and so name another
    // ledger. The break keeps the bad key out of ByLines.
    if (file >= kMaxLedgers || key > kMaxLines) {
      in.fail();
      break;
    }
    DriftWindow& window = list.ByLines.At(
        linesWindowKey(static_cast<std::uint32_t>(file), key), cells);
    if (window.First != 0) in.fail();
    decodeWindow(in, cells, window);
  }
  const GapBins gaps = decodeGaps(in);
  if (gaps.Runs != 0) list.Gaps = std::make_unique<GapBins>(gaps);
  return list;
}

void encodePool(const PoolScreens& pool, ByteWriter& out) {
  out.Fixed(pool.Fingerprint);
  out.Bytes(pool.Text);
  out.U64(pool.First);
  out.U64(pool.Items.size());
  for (const RewardItem& item : pool.Items) {
    out.I64(item.ID);
    out.Bytes(item.Name);
    out.I64(item.Weight);
    out.I64(item.Count);
  }
  out.U64(pool.PoolSize);
  encodeTop(pool.Top, out);
  // No count goes before these: Observed must hold one number for each item, as decodePool sizes
  // it from Items.
  for (std::uint64_t n : pool.Observed) out.U64(n);
}

PoolScreens decodePool(ByteReader& in) {
  PoolScreens pool;
  pool.Fingerprint = in.Fixed<sizeof(Digest)>();
  pool.Text = std::string(in.Bytes());
  pool.First = in.U64();
  // An item takes at least 32 bytes: 24 for ID, Weight and Count, and 8 for an empty name.
  pool.Items.resize(in.Count(32));
  for (RewardItem& item : pool.Items) {
    item.ID = in.I64();
    item.Name = std::string(in.Bytes());
    item.Weight = in.I64();
    item.Count = in.I64();
  }
  pool.PoolSize = in.U64();
  pool.Top = decodeTop(in);
  if (pool.Top.Top.size() != pool.Items.size()) in.fail();
  // After a failure Observed stays empty, so the loop below reads nothing.
  pool.Observed.resize(in.Ok() ? pool.Items.size() : 0);
  for (std::uint64_t& n : pool.Observed) n = in.U64();
  return pool;
}

}  // namespace

// Lists go first, then issues, then players and runs, since later parts name earlier ones by
// position: an issue its pool, a player or a run its class. Decode and MergeEncoded check those
// numbers against the sizes already read, so their order and this one must stay the same.
void ScreenBook::Encode(ByteWriter& out) const {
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
    out.Bool(issue.Positions.has_value());
    // The bins are written as zeros when the issue has none, so that each issue takes the same
    // number of bytes.
    for (std::uint64_t n : issue.Positions.value_or(PositionBins{})) out.U64(n);
  }
  out.U64(users_.Size());
  users_.ForEach([&](const UserCounts& user) {
    out.I64(user.UserID);
    out.U64(user.Class);
    out.Bool(user.Topped);
    out.U64(user.First);
    out.U64(user.Draws);
    out.U64(user.Tops);
    out.U64(user.Lead);
    out.U64(user.Tail);
  });
  out.U64(runs_.size());
  for (const ClaimRun& run : runs_) {
    out.I64(run.UserID);
    out.U64(run.Class);
    out.U64(run.Length);
  }
}

// Reads the part that Decode and MergeEncoded share and leaves `in` at the count of players. Pools
// and classes are positions within the encoded book, so they fit this book only if it was empty
// before.
bool ScreenBook::decodeLists(ByteReader& in) {
  windows_.Seconds = in.I64();
  windows_.Lines = in.U64();
  if (windows_.Seconds < 1 || windows_.Lines < 1) in.fail();
  for (std::uint64_t k = in.Count(8); in.Ok() && k > 0; --k) {
    WeightScreens list = decodeWeights(in);
    const bool added =
        weightIndex_
            .FindOrAdd(list.Fingerprint,
                       [&](std::size_t k) { return weightDigest(k); })
            .second;
    if (!added) in.fail();  // each list once
    // Leaves before a list that failed can reach weights_ or users_.
    if (!in.Ok()) break;
    weights_.push_back(std::move(list));
    // The class is the list's position in weights_, the number that the players' entries carry.
    users_.AddClass(static_cast<std::uint32_t>(weights_.size() - 1),
                    listKey(weights_.back().Fingerprint));
  }
  for (std::uint64_t k = in.Count(8); in.Ok() && k > 0; --k) {
    pools_.push_back(decodePool(in));
    poolIndex_.emplace(pools_.back().Fingerprint, pools_.size() - 1);
    // The kPoolClass bit tells pool list 2 from weight list 2 within one class number.
    users_.AddClass(kPoolClass | static_cast<std::uint32_t>(pools_.size() - 1),
                    listKey(pools_.back().Fingerprint));
  }
  for (std::uint64_t k = in.Count(8); in.Ok() && k > 0; --k) {
    IssueScreens issue;
    issue.IssueID = in.I64();
    issue.Pool = in.U64();
    issue.Claims = in.U64();
    issue.Tops = in.U64();
    const bool placed = in.Bool();
    PositionBins bins{};
    for (std::uint64_t& n : bins) n = in.U64();
    if (placed) issue.Positions = bins;
    if (issue.Pool >= pools_.size()) in.fail();
    issues_.push_back(issue);
    issueIndex_.emplace(issue.IssueID, issues_.size() - 1);
  }
  return in.Ok();
}

namespace {

// The sizes of a book's lists and issues, which its players' entries name.
struct BookSizes {
  std::size_t Weights, Pools, Issues;
};

// Reads a player's entry; false unless it names lists and issues of a book
// of `sizes`.
bool readUser(ByteReader& in, const BookSizes& sizes, UserCounts* user) {
  user->UserID = in.I64();
  user->Class = static_cast<std::uint32_t>(in.U64());
  user->Topped = in.Bool();
  user->First = in.U64();
  user->Draws = in.U64();
  user->Tops = in.U64();
  user->Lead = in.U64();
  user->Tail = in.U64();
  // Decode takes Draws other than 0 as the mark of an entry already filled, so an entry without
  // draws is refused.
  if (!in.Ok() || user->Draws == 0) return false;
  // With 3 weight lists, classes 0 to 2 pass and 3 fails. For a pool list, Lead and Tail each
  // carry an issue's position, which runIssue takes out, and both must be in range as well.
  if ((user->Class & kPoolClass) == 0) return user->Class < sizes.Weights;
  return (user->Class & ~kPoolClass) < sizes.Pools &&
         runIssue(user->Lead) < sizes.Issues &&
         runIssue(user->Tail) < sizes.Issues;
}

// Reads a run of claims; false unless it names a pool list of a book of
// `sizes`.
bool readRun(ByteReader& in, const BookSizes& sizes, ClaimRun* run) {
  run->UserID = in.I64();
  run->Class = static_cast<std::uint32_t>(in.U64());
  run->Length = in.U64();
  return in.Ok() && (run->Class & kPoolClass) != 0 &&
         (run->Class & ~kPoolClass) < sizes.Pools;
}

}  // namespace

bool ScreenBook::Decode(ByteReader& in) {
  if (!decodeLists(in)) return false;
  const BookSizes sizes{weights_.size(), pools_.size(), issues_.size()};
  for (std::uint64_t k = in.Count(8); k > 0; --k) {
    UserCounts read;
    if (!readUser(in, sizes, &read)) return false;
    UserCounts& entry = users_.Find(read.UserID, read.Class);
    if (entry.Draws != 0) return false;  // each player's list once
    entry = read;
  }
  for (std::uint64_t k = in.Count(24); k > 0; --k) {
    ClaimRun run;
    if (!readRun(in, sizes, &run)) return false;
    runs_.push_back(run);
  }
  return in.Ok();
}

// Only lists and issues are held in `later`; players and runs go into this book as they are read.
// A false from that stage leaves the lists, and the entries read before it, merged.
bool ScreenBook::MergeEncoded(ByteReader& in) {
  ScreenBook later;
  if (!later.decodeLists(in)) return false;
  // Taken before the lists are moved away, and in the numbering of `later`, which the players and
  // runs still use.
  const BookSizes sizes{later.weights_.size(), later.pools_.size(),
                        later.issues_.size()};
  // Each of these three maps a position in `later` to one in this book. Pools come before issues
  // because mergeIssues needs their map.
  const std::vector<std::size_t> weights =
      mergeWeights(std::move(later.weights_));
  const std::vector<std::size_t> pools = mergePools(std::move(later.pools_));
  const std::vector<std::size_t> issues =
      mergeIssues(std::move(later.issues_), pools);
  lastWeightIndex_ = kNone;
  lastPoolIndex_ = kNone;
  for (std::uint64_t k = in.Count(8); k > 0; --k) {
    UserCounts read;
    if (!readUser(in, sizes, &read)) return false;
    mergeUser(read, weights, pools, issues);
  }
  for (std::uint64_t k = in.Count(24); k > 0; --k) {
    ClaimRun run;
    if (!readRun(in, sizes, &run)) return false;
    // If pools[1] is 4, a run of class kPoolClass | 1 becomes kPoolClass | 4: the bit comes off
    // for the lookup and is put back after.
    run.Class =
        static_cast<std::uint32_t>(pools[run.Class & ~kPoolClass]) | kPoolClass;
    runs_.push_back(run);
  }
  return in.Ok();
}

}  // namespace lottery_verifier

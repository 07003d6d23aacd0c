// What the screens keep of a ledger's records: sums over the records per
// weight list, pool list, ichiban issue, player and window. A ScreenCounts
// is the screens' book, the one thing the comments of the screens call a
// book: two books of consecutive parts of a ledger merge into the book of
// the whole ledger.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_COUNTS_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_COUNTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/ledger/digest_index.h"
#include "tools/lottery_verifier/audit/ledger/top_entries.h"
#include "tools/lottery_verifier/audit/ledger/user_table.h"
#include "tools/lottery_verifier/audit/screens/drift_windows.h"
#include "tools/lottery_verifier/audit/screens/stake_dependence.h"
#include "tools/lottery_verifier/audit/stats/hazard.h"
#include "tools/lottery_verifier/base/byte_codec.h"

namespace lottery_verifier {

// How the draws of a list are cut into windows for the drift screen.
struct WindowRule {
  std::int64_t Seconds = 7 * 24 * 3600;  // by time: floor(time / Seconds)
  std::uint64_t Lines = 10000;  // without time: lines of a ledger a window
};

// Returns the window of `rule` that holds `time`: floor(time / Seconds).
// Requires: rule.Seconds >= 1.
std::int64_t timeWindow(std::int64_t time, const WindowRule& rule);

// Returns the first second of time window `window`, window * Seconds, as
// decimal digits; exact over the whole range of times, where the first
// window of the earliest times starts before the smallest int64.
// Requires: rule.Seconds >= 1, and `window` is timeWindow of some time.
std::string timeWindowStart(std::int64_t window, const WindowRule& rule);

// What a book counts of the records beyond the pool lists' claims per
// prize, which the odds need: only what the screens that run, and the
// charts, read. Each part implies those it needs (Users, Windows and Stakes
// the lists, Gaps the players, Lists the issues).
struct ScreenNeeds {
  bool Issues = true;   // per ichiban issue: claims and top prizes
  bool Lists = true;    // per list and issue: draws, top outcomes, slots,
                        // runs without a top outcome
  bool Users = true;    // per player and list: draws, top outcomes, runs
  bool Windows = true;  // per list and window: draws per cell
  bool Gaps = true;     // per list: runs between top outcomes by distance
  bool Stakes = true;   // per list: draws and top outcomes by stake bin
};

// Returns `needs` with the parts each part implies.
constexpr ScreenNeeds impliedNeeds(ScreenNeeds needs) {
  needs.Users = needs.Users || needs.Gaps;
  needs.Lists = needs.Lists || needs.Users || needs.Windows || needs.Stakes;
  needs.Issues = needs.Issues || needs.Lists;
  return needs;
}

// The top entries of a weight list, a bit each, and the chance that one
// draw gives one of them.
class WeightTop {
 public:
  WeightTop() = default;
  explicit WeightTop(const TopEntries& top);
  WeightTop(WeightTop&&) noexcept = default;
  WeightTop& operator=(WeightTop&&) noexcept = default;

  // Whether entry `index` is a top entry. Requires: index < the entries.
  bool operator[](std::size_t index) const {
    const std::uint64_t word = more_ ? more_[index / 64] : bits_;
    return (word >> (index % 64) & 1) != 0;
  }

  double Probability = 0;

 private:
  std::uint64_t bits_ = 0;                 // up to 64 entries
  std::unique_ptr<std::uint64_t[]> more_;  // beyond
};

// The key of window `window` of the lines of ledger `file`: by ledger,
// then by window. Requires: file < kMaxLedgers, window <= kMaxLines.
inline std::uint64_t linesWindowKey(std::uint32_t file, std::uint64_t window) {
  return std::uint64_t{file} << 44 | window;
}
inline std::uint32_t linesWindowFile(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> 44);
}
inline std::uint64_t linesWindowOf(std::uint64_t key) {
  return key & kMaxLines;
}

// No line window: the last line of a ledger is in a window below kMaxLines.
inline constexpr std::uint64_t kNoLinesShadow = ~std::uint64_t{0};

// A weight list's runs of draws without a top outcome, in the order of the
// records (the top-absence screen's, top_absence.h): places are packPlace,
// 0 for none. Lists of few draws seldom have a top outcome: what only a
// list with one needs is kept apart (AbsenceTopped), null until then.
struct AbsenceTopped {
  std::uint64_t LeadLast = 0;  // the last draw before the first top
  std::uint64_t Tail = 0;      // after the last top outcome
  std::uint64_t TailFirst = 0;
  std::uint64_t Inner = 0;  // the longest between two top outcomes, the first
  std::uint64_t InnerFirst = 0;  // of those that long
  std::uint64_t InnerLast = 0;
};
struct AbsenceRuns {
  std::uint64_t Lead = 0;  // before the first top outcome (or all draws)
  std::uint64_t LeadFirst = 0;
  std::uint64_t Last = 0;  // the last draw
  std::unique_ptr<AbsenceTopped> Topped;
};

// The screens' sums for one weight list.
struct WeightScreens {
  Digest Fingerprint{};
  std::shared_ptr<const std::string> Text;
  std::uint64_t FirstRecord = 0;  // packPlace
  std::size_t Size = 0;           // entries
  WeightTop Top;
  std::uint64_t Draws = 0;
  std::uint64_t Tops = 0;
  std::uint64_t Untimed = 0;  // draws without a time
  // The odds-drift screen's windows (odds_drift.h counts them).
  DriftWindows<std::int64_t> ByTime;
  // By ledger and line window (linesWindowKey). While every draw counted
  // had a time and all fell in one time window and one line window, the
  // one window here would be ByTime's: ByLines is then left empty and
  // LinesShadow is that line window's key (see linesOf); kNoLinesShadow
  // otherwise.
  DriftWindows<std::uint64_t> ByLines;
  std::uint64_t LinesShadow = kNoLinesShadow;
  // Runs finished within the records seen, by length; null until one is
  // (the pity-pattern screen's, pity_pattern.h).
  std::unique_ptr<RunLengths> Gaps;
  AbsenceRuns Absence;
  // The draws with a stake by stake bin; null until one is counted (the
  // stake-dependence screen's, stake_dependence.h).
  std::unique_ptr<StakeBins> Stakes;
};

// The screens' sums for one ichiban pool list.
struct PoolScreens {
  Digest Fingerprint{};
  std::string Text;
  std::uint64_t FirstRecord = 0;  // packPlace
  std::vector<RewardItem> Items;
  std::uint64_t PoolSize = 0;
  TopEntries Top;
  std::vector<std::uint64_t> Observed;  // claims per entry
};

// The screens' sums for one ichiban issue.
struct IssueScreens {
  std::int64_t IssueID = 0;
  std::size_t Pool = 0;  // in Pools()
  std::uint64_t Claims = 0;
  std::uint64_t Tops = 0;
  // The top prizes' slots, in the table of the issue when the audit built
  // one (the slot-position screen's, slot_position.h).
  std::optional<PositionBins> Positions;
};

// A run of two or more consecutive claims of one player in one issue that
// is neither the player's first nor last run of the pool list (those are
// in PoolPlayer::FirstRun and LastRun); runs of one claim are only counted.
struct ClaimRun {
  std::int64_t UserID = 0;
  std::uint32_t Pool = 0;  // in Pools()
  std::uint64_t Length = 0;

  ListRef List() const { return {ListKind::kPool, Pool}; }
};

// A run of claims packed into 64 bits, as PoolPlayer keeps it.
inline constexpr std::uint64_t kMaxRunLength = 0xffffffff;
inline std::uint64_t packRun(std::size_t issue, std::uint64_t length) {
  return std::uint64_t{static_cast<std::uint32_t>(issue)} << 32 | length;
}
inline std::size_t runIssue(std::uint64_t run) { return run >> 32; }
inline std::uint64_t runLength(std::uint64_t run) {
  return run & kMaxRunLength;
}

// What the screens count for one player and one weight list.
struct WeightPlayer {
  std::int64_t UserID = 0;
  std::uint32_t ListIndex = 0;    // in WeightLists()
  bool Topped = false;            // whether a top outcome ended the lead
  std::uint64_t FirstRecord = 0;  // the first record, packPlace
  std::uint64_t Draws = 0;
  std::uint64_t Tops = 0;
  // The draws up to and with the first top outcome (all of them when none
  // was top), and those after the last top outcome: the player's runs
  // between top outcomes that the list's finished runs do not hold (the
  // pity-pattern screen's, pity_pattern.h).
  std::uint64_t Lead = 0;
  std::uint64_t Tail = 0;
};

// What the screens count for one player and one ichiban pool list. The
// player's claims fall in runs of consecutive claims in one issue: the
// first and the last are kept here (packRun), those between in the book's
// ClaimRuns (the lucky-user screen's, lucky_user.h).
struct PoolPlayer {
  std::int64_t UserID = 0;
  std::uint32_t ListIndex = 0;    // in Pools()
  bool OneRun = false;            // the claims so far are one run: FirstRun
  std::uint64_t FirstRecord = 0;  // the first record, packPlace
  std::uint64_t Draws = 0;        // claims
  std::uint64_t Tops = 0;
  std::uint64_t FirstRun = 0;
  std::uint64_t LastRun = 0;
};

// A player's entry is 56 bytes, and records find it by player and list.
static_assert(sizeof(WeightPlayer) == 56 && sizeof(PoolPlayer) == 56);
using WeightPlayerTable = UserTable<WeightPlayer>;
using PoolPlayerTable = UserTable<PoolPlayer>;

// The key by which the players' table places a player's entries of the
// list of `fingerprint` (see UserTable::AddList): a fingerprint is a digest
// already, and its first 8 bytes serve as one.
inline std::uint64_t listKey(const Digest& fingerprint) {
  std::uint64_t key;
  std::memcpy(&key, fingerprint.data(), sizeof key);
  return key;
}

// The weight list and the pool list made `k`-th in a book, as its table of
// players names them. Requires: k < 2^32.
inline ListRef weightRef(std::size_t k) {
  return {ListKind::kWeights, static_cast<std::uint32_t>(k)};
}
inline ListRef poolRef(std::size_t k) {
  return {ListKind::kPool, static_cast<std::uint32_t>(k)};
}

// What the screens count of the records of a ledger (or of consecutive
// parts of ledgers), once per list, issue and player; each screen reads it
// once every record is counted (runScreens, the charts).
//
// Invariants:
// - WeightLists() and Pools() hold each list once, in the order first met
//   (by Add, or by Merge and MergeEncoded after this book's own), and each
//   list's First is the least place of the records that named it; their
//   indexes (weightIndex_, poolIndex_) find each list by its fingerprint.
//   Issues() holds each issue once, in the same way, each naming its pool
//   list by its place in Pools().
// - WeightPlayers() (PoolPlayers()) holds one entry per player and weight
//   list (pool list) with at least one draw, the list named by its place in
//   WeightLists() (Pools()); each table is told of each list of its kind as
//   it is added here, in order. A pool list's entry names issues by their
//   place in Issues(); ClaimRuns() holds the runs that its FirstRun and
//   LastRun do not.
// - What `needs_` leaves out is never counted, so that a book of one screen
//   keeps no more than that screen reads (see screenNeeds); what it names
//   is counted from every record added or merged.
// - lastWeightIndex_ (lastPoolIndex_) is kNone or the place of the list of
//   fingerprint lastWeights_ (lastPool_).
// Thread: not for use by several threads at once. Add runs where the
// BatchChecker writes records: on one thread at a time, in ledger order
// (the checking thread whose turn it is, or its writer thread), each
// hand-over of the turn ordering the calls. SetPositions, Merge, the
// encoding and the readers then run on the thread that ends the audit (or
// the part), once every record is written; its const members may run on
// several threads while none changes it.
class ScreenCounts {
 public:
  // A book that counts what `needs` names (all of it by default).
  explicit ScreenCounts(WindowRule windows = {}, ScreenNeeds needs = {});
  ScreenCounts(ScreenCounts&&) = default;
  ScreenCounts& operator=(ScreenCounts&&) = default;

  // Counts the record `line` of ledger `file`, met after every record added
  // before it, once the record comparer has compared it, as far as the book's
  // needs go. Records that are
  // invalid, repeated draws, second claims of a slot or of an issue seen
  // with another seed or list count for nothing; a repeated draw's list is
  // still known from it (its first record may be the list's).
  void Add(std::uint32_t file, const CheckedLine& line);

  // Records the top prizes' slots of an issue whose table was built: the
  // first call for an issue counts.
  void SetPositions(std::int64_t issueID, const PositionBins& bins);

  // Adds the book of the records that follow this book's, as if they had
  // been added here one by one. Their places must all be later.
  void Merge(ScreenCounts&& later);

  // Appends the book to `out`, as Decode reads it: for another process
  // that merges it.
  void Encode(ByteWriter& out) const;
  // Makes this book, which must be new, the one that Encode wrote to `in`.
  // Fails with "bad FIELD", naming the first field that is cut short or
  // holds a value no book encodes, when `in` holds no such book (which
  // `in` then tells too, in.Check; this book is then of no use).
  Status Decode(ByteReader& in);
  // Merges the book that Encode wrote to `in`, of records that follow this
  // book's, as Merge does, without making that book's table of players.
  // Fails as Decode does (this book is then of no use).
  Status MergeEncoded(ByteReader& in);

  const std::deque<WeightScreens>& WeightLists() const { return weights_; }
  const std::vector<PoolScreens>& Pools() const { return pools_; }
  const std::vector<IssueScreens>& Issues() const { return issues_; }
  const WeightPlayerTable& WeightPlayers() const { return weightPlayers_; }
  const PoolPlayerTable& PoolPlayers() const { return poolPlayers_; }
  // The players' entries of both kinds.
  std::size_t PlayerEntries() const {
    return weightPlayers_.Size() + poolPlayers_.Size();
  }
  // Starts fetching the player's entry that Add will count `line` in, as
  // UserTable::Prefetch does; changes nothing.
  void Prefetch(const CheckedLine& line, TableAhead what) const {
    if (line.Invalid || line.UserID == 0) return;
    if (line.Mode == DrawMode::kUnlimited) {
      weightPlayers_.Prefetch(line.UserID, listKey(line.Weights->Fingerprint),
                              what);
    } else {
      poolPlayers_.Prefetch(line.UserID, listKey(line.Rewards->Fingerprint),
                            what);
    }
  }
  const std::vector<ClaimRun>& ClaimRuns() const { return runs_; }
  const WindowRule& Windows() const { return windows_; }

 private:
  std::size_t weightsOf(const CheckedLine& line, std::uint64_t place);
  std::size_t poolOf(const CheckedLine& line, std::uint64_t place);
  std::size_t issueOf(const CheckedLine& line, std::size_t pool);
  void addUnlimited(std::uint32_t file, std::uint64_t place, std::size_t list,
                    const CheckedLine& line);
  void addIchiban(std::uint64_t place, const CheckedLine& line);
  // Merges each list of `later` into this book's; returns where each went.
  std::vector<std::size_t> mergeWeights(std::deque<WeightScreens>&& later);
  std::vector<std::size_t> mergePools(std::vector<PoolScreens>&& later);
  std::vector<std::size_t> mergeIssues(std::vector<IssueScreens>&& later,
                                       const std::vector<std::size_t>& pools);
  // Adds a player's counts from a later book whose lists and issues went to
  // `weights`, `pools` and `issues` here.
  void mergePlayer(const WeightPlayer& entry,
                   const std::vector<std::size_t>& weights);
  void mergePlayer(const PoolPlayer& entry,
                   const std::vector<std::size_t>& pools,
                   const std::vector<std::size_t>& issues);
  // Decodes what Encode wrote before the players into this new book.
  Status decodeLists(ByteReader& in);

  WindowRule windows_;
  ScreenNeeds needs_;
  std::deque<WeightScreens> weights_;
  DigestIndex weightIndex_;  // of weights_
  const Digest& weightDigest(std::size_t k) const {
    return weights_[k].Fingerprint;
  }
  std::vector<PoolScreens> pools_;
  std::unordered_map<Digest, std::size_t, DigestHash> poolIndex_;
  std::vector<IssueScreens> issues_;
  std::unordered_map<std::int64_t, std::size_t> issueIndex_;
  // The weight list of the last unlimited record, found again without a
  // lookup.
  Digest lastWeights_{};
  std::size_t lastWeightIndex_ = kNone;
  Digest lastPool_{};  // and of the last ichiban record
  std::size_t lastPoolIndex_ = kNone;
  static constexpr std::size_t kNone = ~std::size_t{0};
  WeightPlayerTable weightPlayers_;
  PoolPlayerTable poolPlayers_;
  std::vector<ClaimRun> runs_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_COUNTS_H_

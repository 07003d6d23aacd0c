// The checks that compare a ledger's records with the ones before them:
// claimed slots, issues seen with another seed or list, repeated draws;
// and the ichiban rewards, resolved once per issue.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_RECORD_COMPARER_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_RECORD_COMPARER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/ledger/digest_index.h"
#include "tools/lottery_verifier/audit/ledger/draw_set.h"
#include "tools/lottery_verifier/audit/ledger/top_entries.h"
#include "tools/lottery_verifier/verify/huge_pages.h"

namespace lottery_verifier {

// The draws of a weight list that fell in one period of a disclosure's
// history (see RecordComparer::CountPeriods).
struct PeriodDraws {
  std::uint64_t Period = 0;  // from 0, see disclosurePeriods
  std::uint64_t Draws = 0;   // records with a time in it, repeats left out
  RecordPlace First;         // the first of them

  bool operator==(const PeriodDraws&) const = default;
};

// A distinct weight list of the unlimited draws (equal when their parsed
// IDs, names and weights are) and the records that drew from it: its text,
// to be read again for the odds, and a count per entry.
struct UnlimitedTally {
  std::shared_ptr<const std::string> Text;  // as its first record writes it
  RecordPlace FirstRecord;
  Digest Fingerprint{};  // of the list parsed
  // Per entry: the records it won, repeated draws (RepeatOf) left out.
  ZeroedArray<std::uint64_t> Counts;
  std::size_t Size = 0;  // entries
  // With periods counted: each period with a draw of the list, in period
  // order; empty otherwise.
  std::vector<PeriodDraws> Periods;

  std::span<const std::uint64_t> Observed() const {
    return {Counts.get(), Size};
  }
};

// An ichiban issue's pool and how many of its slots were claimed.
struct IssueCoverage {
  std::int64_t IssueID = 0;
  std::uint64_t PoolSize = 0;
  std::uint64_t ClaimedSlots = 0;  // distinct slots of the pool
};

// What the audit of a part of a ledger tells the comparisons across parts
// about one ichiban issue: its first record in the part, with that
// record's seed and list, the claims of records with the same seed and
// list and of records with others, and the slots first claimed in the
// part.
struct IssueLog {
  std::int64_t IssueID = 0;
  std::uint64_t FirstRecord = 0;  // packPlace
  // The first record's decoded seed, then its list's fingerprint (the
  // last 16 bytes): records are of the issue's seed and list when their
  // keys are equal.
  std::string Key;
  std::string RewardsText;  // as the first record writes it
  std::uint64_t PoolSize = 0;
  std::uint64_t Claims = 0;  // by records with the first record's key
  // Claims by records of other keys, per key, in the order they were met.
  std::vector<std::pair<std::string, std::uint64_t>> Others;
  // Each slot first claimed in the part, and the place of that claim.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Slots;  // packPlace
};

// An unlimited draw first met in a part of a ledger: its digest and
// first record.
struct DrawLog {
  Digest Draw{};
  std::uint64_t FirstRecord = 0;  // packPlace
};

// What the parts of a ledger before another tell it about an issue of its
// own: the issue's first record with its key and list, how many claims of
// that key came before (counted up to 2: what decides when a table is
// built), and the first claims of the slots the part claims again.
struct IssuePrelude {
  std::int64_t IssueID = 0;
  std::uint64_t FirstRecord = 0;  // packPlace
  std::string Key;                // as in IssueLog
  std::string RewardsText;
  std::uint64_t Claims = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Slots;  // packPlace
};

// The ichiban key of a record: its decoded seed, then its list's
// fingerprint.
std::string issueKey(const std::vector<std::uint8_t>& seedKey,
                     const Digest& fingerprint);

// Pools up to this many slots get their table at the first claim: building
// it costs little more than tracing one slot. Larger pools get theirs at
// the second claim of the issue's seed and list.
inline constexpr std::uint64_t kSmallPool = 1 << 16;

// Whether the table of an issue of `poolSize` slots is due once `claims`
// claims of its seed and list are known: a small pool's at the first, a
// larger one's at the second.
constexpr bool tableDue(std::uint64_t poolSize, std::uint64_t claims) {
  return claims > 0 && (poolSize <= kSmallPool || claims >= 2);
}

// What the summary of an audit tells of its record comparisons.
struct ComparerSummary {
  std::uint64_t IchibanIssues = 0;
  std::uint64_t UnlimitedDraws = 0;
  std::vector<IssueCoverage> Coverage;  // in the order of first records
};

// The bytes of ichiban tables a RecordComparer keeps between batches unless
// told otherwise: 1 GiB.
inline constexpr std::uint64_t kDefaultTableBudget = std::uint64_t{1} << 30;

// Remembers, across every record admitted so far: per ichiban issue its
// seed, list, first record and the first claim of each claimed slot, by
// any valid record of the issue, one that conflicts with it too; per
// unlimited draw a 16-byte digest and its first record. An issue's
// shuffled table is built once two of its slots are claimed, or at the
// first claim when the pool is small; the tables are kept, least recently
// used dropped first, within a budget of bytes, and built again when
// their issues are claimed again.
//
// One thread at a time calls Admit and Resolve (never both at once); the
// counters of tables built and slots shuffled may be read on any thread.
class RecordComparer {
 public:
  // A comparer that keeps at most `tableBudget` bytes of tables once Resolve
  // returns (SlotTable::Bytes of each).
  explicit RecordComparer(std::uint64_t tableBudget = kDefaultTableBudget);
  ~RecordComparer();
  RecordComparer(const RecordComparer&) = delete;
  RecordComparer& operator=(const RecordComparer&) = delete;

  // Compares each valid record of `lines` (from ledger `file`, in line
  // order, after every record admitted before) with the earlier ones and
  // sets its DuplicateOf, ConflictsWith and RepeatOf, and the Expected of
  // an ichiban record whose issue has its table. Invalid records are left
  // alone. The lines, and the lists and seeds they point to, must stay
  // in place until Resolve(); what the comparer keeps of them it copies.
  // Requires: file < kMaxLedgers and every line number <= kMaxLines.
  void Admit(std::uint32_t file, std::span<CheckedLine> lines);

  // Sets Expected of each ichiban record admitted since the last call
  // whose issue had no table yet, building the tables that are due (on
  // every hardware thread). Admit sets it for the others. Tables are built
  // in groups that fit the budget beside the tables kept, dropping the
  // least recently used ones to make room, and each group's records are
  // resolved before the next is built: at most the budget, or one table
  // larger than it, is held at a time. On return the tables kept take at
  // most the budget (a table larger than it is dropped once used).
  void Resolve();

  // Counts, from now on, each list's draws with a time per period of
  // `cuts` (sorted, each once: disclosurePeriods) in UnlimitedTally::Periods;
  // period k holds the times from cuts[k - 1] to before cuts[k]. Nothing is
  // counted with no cuts.
  void CountPeriods(std::vector<std::int64_t> cuts) { cuts_ = std::move(cuts); }

  // Keeps, from now on, what IssueLogs() and DrawLogs() return.
  void KeepLogs() { logs_ = true; }

  // Makes the comparer go on from the records of earlier parts of the ledger
  // that `issue` and `draws` describe (see IssuePrelude), before any record
  // is admitted. They are compared with as the earlier records would be,
  // but count for nothing: no draw, claim or table of their own.
  void Preload(const IssuePrelude& issue);
  void Preload(const DrawLog& draw);

  // With KeepLogs(), the issues admitted in the order of their first
  // records, and the draws first met here in order.
  std::vector<IssueLog> IssueLogs() const;
  const std::vector<DrawLog>& DrawLogs() const { return drawLogs_; }

  // True when a record admitted since the last Resolve() waits for it.
  bool Unresolved() const { return !claims_.empty(); }

  // The ichiban issues and unlimited draws (valid records) admitted.
  std::uint64_t IchibanIssues() const { return issues_.size(); }
  std::uint64_t UnlimitedDraws() const { return unlimitedDraws_; }

  // The distinct lists of the valid unlimited records, in the order of
  // their first records.
  const std::vector<UnlimitedTally>& UnlimitedLists() const { return tallies_; }

  // The ichiban issues in the order of their first records.
  std::vector<IssueCoverage> Coverage() const;

  // The issues, draws and coverage, for the summary.
  ComparerSummary Summary() const {
    return {IchibanIssues(), UnlimitedDraws(), Coverage()};
  }

  // The issues whose tables were built, in the order of their first
  // records, and where their tables hold the top prizes (see poolTop).
  std::vector<std::pair<std::int64_t, PositionBins>> TopPositions() const;

  // The tables built so far (each rebuild counted again), the slots
  // shuffled to build them, and the bytes of the tables kept now.
  std::uint64_t TablesBuilt() const {
    return tablesBuilt_.load(std::memory_order_relaxed);
  }
  std::uint64_t SlotsShuffled() const {
    return slotsShuffled_.load(std::memory_order_relaxed);
  }
  std::uint64_t TableBytes() const { return tableBytes_; }

 private:
  struct Issue;
  struct Claim {
    CheckedLine* Line;
    Issue* Owner;  // null: a conflicting record, resolved on its own
  };

  void admitIchiban(RecordPlace place, CheckedLine* line);
  // Counts the claim of `line`, which conflicts with `issue`, by its key.
  static void logOther(Issue& issue, const CheckedLine& line);
  void tally(RecordPlace place, const CheckedLine& line);
  // The issues of the waiting claims whose tables are due now (clears
  // their Pending).
  std::vector<Issue*> dueTables();
  // Finds where the issue's table, just built, holds the top prizes, unless
  // an earlier build of it did.
  static void findTopPositions(Issue& issue);
  // Builds the tables of `issues` and counts them as kept and used now.
  void buildTables(std::span<Issue* const> issues);
  // Drops the least recently used tables until those kept take at most
  // `keep` bytes.
  void dropTables(std::uint64_t keep);
  // Sets Expected of the waiting claims whose issues have tables, and of
  // the others too (by tracing their slots) when `all`.
  void resolveClaims(bool all);

  std::unordered_map<std::int64_t, std::unique_ptr<Issue>> issues_;
  std::vector<const Issue*> issueOrder_;
  Issue* lastIssue_ = nullptr;  // of the last ichiban record admitted
  DigestIndex tallyOf_;         // of tallies_
  std::vector<UnlimitedTally> tallies_;
  // The list of the last tallied record, and its tally.
  Digest lastList_{};
  std::size_t lastTally_ = kNoTally;
  static constexpr std::size_t kNoTally = ~std::size_t{0};
  std::vector<std::int64_t> cuts_;  // CountPeriods'
  DrawSet draws_;
  std::uint64_t unlimitedDraws_ = 0;
  bool logs_ = false;
  std::vector<DrawLog> drawLogs_;
  std::vector<Claim> claims_;  // of the batch being admitted; Line null
                               // once resolved
  const std::uint64_t tableBudget_;
  std::vector<Issue*> tabled_;    // the issues whose tables are kept
  std::uint64_t tableBytes_ = 0;  // of those tables
  std::uint64_t useClock_ = 0;    // counts the uses of tables
  std::atomic<std::uint64_t> tablesBuilt_{0};
  std::atomic<std::uint64_t> slotsShuffled_{0};
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_RECORD_COMPARER_H_

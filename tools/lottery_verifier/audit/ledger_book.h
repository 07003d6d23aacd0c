// The checks that compare a ledger's records with the ones before them:
// claimed slots, issues seen with another seed or list, repeated draws;
// and the ichiban rewards, resolved once per issue.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_BOOK_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_BOOK_H_

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "tools/lottery_verifier/audit/draw_set.h"
#include "tools/lottery_verifier/audit/findings.h"
#include "tools/lottery_verifier/audit/line_check.h"
#include "tools/lottery_verifier/audit/packed_place.h"

namespace lottery_verifier {

// A distinct reward list of the unlimited draws (equal when their parsed
// IDs, names and weights are) and the records that drew from it.
struct UnlimitedTally {
  std::shared_ptr<const RewardList> List;  // as its first record writes it
  RecordPlace First;
  std::vector<std::uint64_t> Observed;  // per entry: records it won
};

// An ichiban issue's pool and how many of its slots were claimed.
struct IssueCoverage {
  std::int64_t IssueID = 0;
  std::uint64_t PoolSize = 0;
  std::uint64_t ClaimedSlots = 0;  // distinct slots of the pool
};

// Remembers, across every record admitted so far: per ichiban issue its
// seed, list, first record and the first claim of each claimed slot, by
// any valid record of the issue, one that conflicts with it too (and its
// shuffled table once two slots are claimed or the pool is small); per
// unlimited draw a 16-byte digest and its first record.
class LedgerBook {
 public:
  LedgerBook();
  ~LedgerBook();
  LedgerBook(const LedgerBook&) = delete;
  LedgerBook& operator=(const LedgerBook&) = delete;

  // Compares each valid record of `lines` (from ledger `file`, in line
  // order, after every record admitted before) with the earlier ones and
  // sets its DuplicateOf, ConflictsWith and RepeatOf, and the Expected of
  // an ichiban record whose issue has its table. Invalid records are left
  // alone. The lines, and the lists and seeds they point to, must stay
  // in place until Resolve(); what the book keeps of them it copies.
  // Requires: file < kMaxLedgers and every line number <= kMaxLines.
  void Admit(std::uint32_t file, std::span<CheckedLine> lines);

  // Sets Expected of each ichiban record admitted since the last call
  // whose issue had no table yet, building the tables that are due (on
  // every hardware thread). Admit sets it for the others.
  void Resolve();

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

 private:
  struct Issue;
  struct Claim {
    CheckedLine* Line;
    Issue* Owner;  // null: a conflicting record, resolved on its own
  };

  void admitIchiban(RecordPlace place, CheckedLine* line);
  void tally(RecordPlace place, const CheckedLine& line);

  std::unordered_map<std::int64_t, std::unique_ptr<Issue>> issues_;
  std::vector<const Issue*> issueOrder_;
  Issue* lastIssue_ = nullptr;  // of the last ichiban record admitted
  struct DigestHash {
    std::size_t operator()(const Digest& digest) const;
  };
  std::unordered_map<Digest, std::size_t, DigestHash> tallyOf_;
  std::vector<UnlimitedTally> tallies_;
  // The list of the last tallied record, and its tally.
  Digest lastList_{};
  std::size_t lastTally_ = kNoTally;
  static constexpr std::size_t kNoTally = ~std::size_t{0};
  DrawSet draws_;
  std::uint64_t unlimitedDraws_ = 0;
  std::vector<Claim> claims_;  // of the batch being admitted
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_BOOK_H_

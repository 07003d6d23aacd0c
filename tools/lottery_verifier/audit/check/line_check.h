// The checks of one ledger line that need no other record: decoding, the
// draw's own checks, the seed commitment, and for an unlimited draw the
// reward itself. Lines are checked in chunks on many threads at once.

#ifndef LOTTERY_VERIFIER_AUDIT_CHECK_LINE_CHECK_H_
#define LOTTERY_VERIFIER_AUDIT_CHECK_LINE_CHECK_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/lottery_verifier/audit/check/digest.h"
#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/io/ledger_line_decoder.h"
#include "tools/lottery_verifier/io/receipt.h"
#include "tools/lottery_verifier/io/receipt_rules.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/multibuffer.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

// What a seed_hash commits to: the seed's text as the receipt writes it, or
// the bytes it decodes to.
enum class SeedHashOf { kText, kBytes };

// An ichiban draw's reward list, parsed, shared by the records that write
// it alike.
struct RewardList {
  std::string Text;  // as the first record that met it writes it
  std::vector<RewardItem> Items;
  Digest Fingerprint{};  // rewardsFingerprint(Items)
  // The ichiban pool's size (poolSize), 0 when it is empty or too large.
  std::uint64_t PoolSize = 0;
};

// An unlimited draw's weight list: its text once, and what the draws and
// the comparisons read of it.
struct WeightList {
  // As the first record that met it writes it; the record comparer keeps it
  // for the odds.
  std::shared_ptr<const std::string> Text;
  Digest Fingerprint{};  // rewardsFingerprint of the list parsed
  std::size_t Size = 0;  // its entries
  // The draw's total (unlimitedTotalWeight), 0 when not positive.
  std::int64_t TotalWeight = 0;
  // The ID and weight of each entry, for the draws; empty for a list longer
  // than kMaxCompactListBytes, whose draws read Text in place.
  std::vector<WeightedID> Entries;
};

// Returns the digest of a parsed list's IDs, names and numbers, in order:
// equal lists give equal digests.
Digest rewardsFingerprint(const std::vector<RewardItem>& items);

// One ledger record after the checks of its own line.
struct CheckedLine {
  // Each member is set by its own initializer, without clearing the whole
  // object first: a line is made for every record.
  CheckedLine() noexcept {}

  // The members that the comparisons in line order read come first, so
  // that they share few cache lines.
  std::uint64_t Line = 0;
  // Set for a record that cannot be recomputed: the line verify-file prints
  // for it. Nothing below is set then. Rare fields are held apart, so that
  // the lines of a batch stay small.
  std::unique_ptr<const std::string> Invalid;
  DrawMode Mode = DrawMode::kUnlimited;
  bool CommitmentChecked = false;
  std::int64_t IssueID = 0;
  // The list (Rewards for ichiban, Weights for unlimited) and, for
  // ichiban, the decoded seed: kept by the LineChecker (see StartBatch).
  const RewardList* Rewards = nullptr;
  const WeightList* Weights = nullptr;
  const std::vector<std::uint8_t>* SeedKey = nullptr;
  // Ichiban: the slot (from 0).
  std::uint64_t Slot = 0;
  std::optional<std::int64_t> Claimed;  // reward_id
  // The player (Draw.UserID, in both modes; 0: none) and the record's time
  // in Unix seconds, when it gives one.
  std::int64_t UserID = 0;
  std::optional<std::int64_t> Time;
  // The record's stake, when it gives a positive one; 0: unknown.
  std::int64_t Stake = 0;
  // The recomputed reward: set here for an unlimited draw, later for an
  // ichiban one.
  std::int64_t Expected = 0;
  // Set by the comparison with earlier records (RecordComparer): the first
  // claim of the same slot, the issue's first record when this one
  // conflicts with it, the first record of the same unlimited draw.
  std::optional<RecordPlace> DuplicateOf;
  std::optional<RecordPlace> ConflictsWith;
  std::optional<RecordPlace> RepeatOf;
  // A seed_hash that is not the seed's SHA-256: as given, and the hash.
  struct BadCommitment {
    std::string Given;
    std::string Computed;
  };
  std::unique_ptr<const BadCommitment> BadSeedHash;
  // The index of the recomputed reward among the entries of Weights
  // (unlimited) or Rewards (ichiban, set with Expected); and, unlimited, the
  // draw's name (seed bytes, issue, user, salt bytes).
  std::size_t WinIndex = 0;
  Digest DrawDigest{};
};

// Checks lines, one chunk at a time. Keeps the keys, hashes and reward
// lists of the seeds and lists it has met for the next lines, up to a
// number of them and kMaxKeptWeightBytes of weight lists; a line longer
// than kMaxKeptLineBytes is decoded on its own, so that no copy of it
// stays. An object is used by one thread at a time.
class LineChecker {
 public:
  explicit LineChecker(SeedHashOf seedHashOf);
  ~LineChecker();
  LineChecker(const LineChecker&) = delete;
  LineChecker& operator=(const LineChecker&) = delete;

  // Marks the start of a batch of chunks. The reward lists and seeds that
  // checked lines point to stay valid until the second call after the one
  // before their chunk: while the lines of one batch are compared and
  // written, the next batch can be checked.
  void StartBatch();

  // Appends a CheckedLine to `*out` for each line of `text` that holds more
  // than blanks, tabs and carriage returns (lines over kMaxReceiptBytes are
  // invalid with lineTooLongMessage()); lines are cut at '\n' and
  // numbered from `firstLine`. Returns the number of line breaks in `text`.
  std::uint64_t CheckChunk(std::string_view text, std::uint64_t firstLine,
                           std::vector<CheckedLine>* out);

  // Checks one line alone (no line break in it) with the given number, as
  // a batch of its own.
  CheckedLine CheckLine(std::string_view line, std::uint64_t number);

 private:
  struct SeedEntry;
  struct PendingDraw {
    std::size_t Index;  // in the output
    const MultiBufferDraws::KeyStates* Key;
    std::size_t MessageStart;  // in messages_
    std::size_t MessageSize;
    const WeightList* Weights;
  };
  // The seeds and lists met since the caches last started afresh.
  struct Cache {
    std::unordered_map<std::string, std::unique_ptr<SeedEntry>> Seeds;
    std::unordered_map<std::string, std::unique_ptr<RewardList>> Lists;
    // Keyed by a view of the list's own Text.
    std::unordered_map<std::string_view, std::unique_ptr<WeightList>> Weights;
    std::size_t WeightBytes = 0;  // held by Weights
  };

  void checkLine(std::string_view line, std::uint64_t number,
                 std::vector<CheckedLine>* out);
  // Checks the record of out->back() once checkLine has decoded it. The
  // weights of a record of its own, not the decoder's, may be taken from
  // `ownWeights` (its Draw.Weights; null otherwise).
  void checkRecord(const LedgerRecord& record, std::string* ownWeights,
                   std::vector<CheckedLine>* out);
  SeedEntry& seed(const std::string& text);
  const RewardList& rewards(const std::string& text);
  // The list of `text`. A list met for the first time takes the string
  // `own` (`text` itself, of a record of the checker's own; null otherwise)
  // rather than a copy.
  const WeightList& weights(const std::string& text, std::string* own);
  // Compares a seed_hash, if given, with the hash of the seed.
  void checkSeedHash(const std::string& seedText, SeedEntry& entry,
                     const std::optional<std::string>& given,
                     CheckedLine* line);
  void finishDraws(std::vector<CheckedLine>* out);

  // What the last line checked in full gave when it was a valid ichiban
  // draw with no bad commitment. A line whose strings are the same gives
  // the same once its issue and slot pass the draw's checks.
  struct IchibanShape {
    const RewardList* Rewards = nullptr;  // null: none
    const std::vector<std::uint8_t>* SeedKey = nullptr;
    bool CommitmentChecked = false;
  };
  // Appends the line `number` decoded into `record`, filled from shape_,
  // and returns true, or returns false when the line must be checked in
  // full.
  bool checkLikeLast(const LedgerRecord& record, std::uint64_t number,
                     std::vector<CheckedLine>* out) const;

  SeedHashOf seedHashOf_;
  DrawKey noKey_;
  MultiBufferDraws draws_;
  Cache cache_;
  // The cache before, for the lines of the batch before; emptied at the
  // next batch.
  Cache retired_;
  // The last seed and lists met, found again without a lookup.
  SeedEntry* lastSeed_ = nullptr;
  const std::string* lastSeedText_ = nullptr;  // its key in the cache
  const RewardList* lastList_ = nullptr;
  const WeightList* lastWeights_ = nullptr;
  std::vector<PendingDraw> pending_;
  std::string messages_;       // of the pending draws, one after another
  LedgerLineDecoder decoder_;  // holds the line being checked
  IchibanShape shape_;
};

// The bytes of weight lists a LineChecker keeps: past them, its caches
// start afresh at the next batch, so that a longer list lives for its batch
// and the next.
inline constexpr std::size_t kMaxKeptWeightBytes = 16 << 20;

// The longest weight list whose entries a LineChecker keeps for the draws,
// 16 bytes each. A longer list is kept as its text alone and read in place
// by each draw, which costs a few times what decoding its record does.
inline constexpr std::size_t kMaxCompactListBytes = 1 << 20;

// The longest line that a LineChecker's decoder keeps for the lines after
// it (see LedgerLineDecoder::LikeLast); a longer line is decoded on its own.
inline constexpr std::size_t kMaxKeptLineBytes = 1 << 20;

// The message of an invalid record for a line longer than kMaxReceiptBytes,
// the most verify-file reads: "Error reading file: line is larger than the
// limit of N bytes".
std::string lineTooLongMessage();

// Returns the SHA-256 of `bytes` in lower-case hex.
std::string sha256Hex(std::string_view bytes);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_CHECK_LINE_CHECK_H_

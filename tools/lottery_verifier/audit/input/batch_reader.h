// Reading a ledger in batches of whole lines, the next batch read on a
// thread of its own while the caller checks the one before.

#ifndef LOTTERY_VERIFIER_AUDIT_INPUT_BATCH_READER_H_
#define LOTTERY_VERIFIER_AUDIT_INPUT_BATCH_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "tools/lottery_verifier/audit/input/ledger_input.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {

// Bytes of a ledger read before their lines are checked.
inline constexpr std::size_t kBatchBytes = 4 << 20;

// What BatchReader::Next gives: whole lines, or the place of a line longer
// than any receipt, which is passed over.
struct LedgerBatch {
  // Whole lines, each ending in '\n' except perhaps the ledger's last.
  // Empty for a line too long.
  std::string_view Text;
  bool TooLong = false;
};

// Cuts one open ledger into batches. Used by one thread; the reads run on
// `reader` when one is given, otherwise on that thread.
class BatchReader {
 public:
  BatchReader(LedgerInput* input, Worker* reader);
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // Returns the next batch, or nothing at the ledger's end; the text stays
  // in place until the next call. A batch of whole lines holds up to about
  // kBatchBytes. A line too long comes as a batch of its own, and the rest
  // of that line (its line break included) is skipped. Once a read fails,
  // the whole lines read before the failure come, then the read's error.
  Result<std::optional<LedgerBatch>> Next();

  // Bytes taken from the ledger's file when the current batch was read.
  std::uint64_t Consumed() const { return consumed_; }

 private:
  struct Buffer;

  // Reads until `buffer` holds a batch and a whole line, is full, or the
  // ledger ends.
  void fill(Buffer& buffer);
  // Moves the start of the line after the batch of `take` bytes to the
  // other buffer and begins filling it.
  void readAhead(std::size_t take);

  LedgerInput* input_;
  Worker* reader_;
  // current_ holds what was read and not yet given out: whole lines and the
  // start of the next one; next_ is filled (on reader_) while the batch
  // given out last is checked. The members below are written only by the
  // fill that is running, and read once it is waited for.
  std::unique_ptr<Buffer> current_;
  std::unique_ptr<Buffer> next_;
  bool skipping_ = false;  // inside a line over the limit
  bool end_ = false;
  std::optional<Error> failure_;
  // The reader's state between calls.
  enum class Stage { kFirst, kAfterBatch, kAfterTooLong, kDone };
  Stage stage_ = Stage::kFirst;
  Worker::Job reading_;
  std::uint64_t consumed_ = 0;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_INPUT_BATCH_READER_H_

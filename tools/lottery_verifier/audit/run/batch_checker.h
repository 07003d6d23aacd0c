// Checking a batch of ledger lines on every hardware thread and handing
// its records to the report in ledger order, each once compared with the
// records before it.

#ifndef LOTTERY_VERIFIER_AUDIT_RUN_BATCH_CHECKER_H_
#define LOTTERY_VERIFIER_AUDIT_RUN_BATCH_CHECKER_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/check/turn_order.h"
#include "tools/lottery_verifier/audit/input/batch_reader.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {

// Checks an audit's ledger lines batch by batch and hands every record, in
// ledger order, to the RecordComparer (the comparisons with the records before
// it), the screens and the report. A batch is cut into chunks of whole
// lines; each thread checks a chunk on its own (LineChecker), then waits
// for its turn (TurnOrder) to number the chunk's lines, admit them to the
// comparer and write their findings, so that the comparisons and every output
// see the records in line order whatever the threads do. When a record
// waits for its issue's slot table, the rest of the batch is written by the
// writer thread while the next batch is checked.
//
// Thread safety: one thread (the caller's) calls every member; the checking
// threads and the writer thread are this class's own, and the comparer, the
// report and the screens are used by one of them at a time, in turn.
class BatchChecker {
 public:
  // Checks with `hashOf`, compares in `comparer`, writes to `report` and counts
  // each record written in `screens`; starts a thread per hardware thread
  // but one (fewer when none are to be had).
  BatchChecker(SeedHashOf hashOf, RecordComparer* comparer, AuditReport* report,
               ScreenCounts* screens);
  ~BatchChecker();
  BatchChecker(const BatchChecker&) = delete;
  BatchChecker& operator=(const BatchChecker&) = delete;

  // Checks the whole lines `text` of ledger `file`, the first being line
  // `firstLine`, and writes their records' findings in order; what waits
  // for an issue's table is written on another thread while the next batch
  // is checked. `text` must stay in place until the call after next, or
  // Finish(). Returns the number of line breaks in `text`.
  std::uint64_t Check(std::uint32_t file, std::string_view text,
                      std::uint64_t firstLine);

  // Writes a record on its own (a line too long), after every record
  // checked before it.
  void WriteAlone(std::uint32_t file, const CheckedLine& line);

  // Waits until every record checked so far is written.
  void Finish() { ordered_.Wait(); }

  // The records checked so far.
  std::uint64_t Checked() const {
    return checked_.load(std::memory_order_relaxed);
  }

 private:
  // A piece of a batch: whole lines, and the number of line breaks in them.
  struct Chunk {
    std::string_view Text;
    std::uint64_t Breaks = 0;
    std::vector<CheckedLine> Lines;
  };
  // A checking thread's checker, and the vector that its next chunk's
  // lines go to: the last one it wrote, whose memory is in its cache.
  struct CheckingThread {
    explicit CheckingThread(SeedHashOf hashOf) : Checker(hashOf) {}
    LineChecker Checker;
    std::vector<CheckedLine> Free;
  };
  // The comparisons in line order of a batch so far: the number of the
  // next chunk's first line, and the chunks written.
  struct BatchOrder {
    std::uint64_t NextLine;
    std::size_t Written = 0;
  };

  // Cuts `text` into the chunks of the next batch.
  std::vector<Chunk>& cut(std::string_view text);
  // Numbers the lines of chunk `k` of `chunks`, the next in line order, and
  // compares them with the records before them; writes the chunk's findings
  // and returns true, unless a record waits for its issue's table.
  bool admitChunk(std::uint32_t file, std::vector<Chunk>& chunks, std::size_t k,
                  BatchOrder* order);
  // Builds the tables that records of the batch wait for and writes the
  // findings of chunks [from, end).
  void finishBatch(std::uint32_t file, std::vector<Chunk>& chunks,
                   std::size_t from);
  void writeChunk(std::uint32_t file, const Chunk& chunk);

  // Constant after construction.
  RecordComparer* comparer_;
  AuditReport* report_;
  ScreenCounts* screens_;
  std::vector<std::unique_ptr<CheckingThread>> checkers_;  // [t]: thread t's
  std::optional<Worker> writer_;  // finishes a batch whose records wait
  std::vector<std::unique_ptr<Worker>> helpers_;  // threads 1, 2, ...
  // Owned by the thread that calls Check: the chunks of the batch being
  // written (by ordered_) and of the one being checked.
  std::array<std::vector<Chunk>, 2> batches_;
  std::size_t nextBatch_ = 0;
  std::atomic<std::uint64_t> checked_{0};
  // The end of the last batch (finishBatch), running on writer_ while the
  // next batch is checked. Last, so that it is waited for before what it
  // uses goes.
  Worker::Job ordered_;
};

// Reads the ledger `input` (ledger `file`, its first line numbered
// `firstLine`) batch by batch, the next batch on `reader` (null: on this
// thread), and checks its lines with `checker`, a line too long written on
// its own. After each batch calls afterBatch(bytes taken from the file so
// far) and stops with the failure it returns. Every record checked is
// written on return. Returns the line breaks read, or the first failure: a
// read's error (the whole lines before it checked) or afterBatch's.
Result<std::uint64_t> checkLedger(
    LedgerInput& input, std::uint32_t file, std::uint64_t firstLine,
    Worker* reader, BatchChecker& checker,
    const std::function<Status(std::uint64_t)>& afterBatch);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_RUN_BATCH_CHECKER_H_

#include "tools/lottery_verifier/audit/run/batch_checker.h"

#include <algorithm>
#include <system_error>

#include "tools/lottery_verifier/verify/swap_targets.h"

namespace lottery_verifier {
namespace {

// The size of the pieces the checking threads take.
constexpr std::size_t kChunkBytes = 256 << 10;

}  // namespace

BatchChecker::BatchChecker(SeedHashOf hashOf, RecordComparer* comparer,
                           AuditReport* report, ScreenCounts* screens)
    : comparer_(comparer), report_(report), screens_(screens) {
  const unsigned threads = std::max(1u, hardwareThreads());
  for (unsigned t = 0; t < threads; ++t) {
    checkers_.push_back(std::make_unique<CheckingThread>(hashOf));
  }
  // Without a thread, its work runs on this one.
  try {
    writer_.emplace();
    for (unsigned t = 1; t < threads; ++t) {
      helpers_.push_back(std::make_unique<Worker>());
    }
  } catch (const std::system_error&) {
    // The threads started do the work.
  }
}

BatchChecker::~BatchChecker() = default;

std::vector<BatchChecker::Chunk>& BatchChecker::cut(std::string_view text) {
  // The chunks of the batch before last are written by now: their vectors
  // are reused, so that their memory is not given back and faulted in anew.
  std::vector<Chunk>& chunks = batches_[nextBatch_];
  nextBatch_ ^= 1;
  std::size_t used = 0;
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > kChunkBytes) {
      const std::size_t lineEnd = text.find('\n', kChunkBytes);
      cut = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    }
    Chunk& chunk = used < chunks.size() ? chunks[used] : chunks.emplace_back();
    ++used;
    chunk.Text = text.substr(0, cut);
    text.remove_prefix(cut);
  }
  chunks.resize(used);
  return chunks;
}

std::uint64_t BatchChecker::Check(std::uint32_t file, std::string_view text,
                                  std::uint64_t firstLine) {
  for (const std::unique_ptr<CheckingThread>& thread : checkers_) {
    thread->Checker.StartBatch();
  }
  // Each chunk is numbered from 1 by the thread that checks it, and
  // renumbered once the chunks before it are counted.
  std::vector<Chunk>& chunks = cut(text);
  // A thread compares each chunk it checked with the records before it,
  // and writes its findings, in turn: once the chunks before it are done,
  // and for the first chunk the batch before. So the lines never leave the
  // thread's cache, and once written, their vector takes its next chunk.
  std::atomic<std::size_t> next{0};
  TurnOrder turns;
  BatchOrder order{firstLine};
  auto work = [&](std::size_t t) {
    CheckingThread* thread = checkers_[t].get();
    try {
      for (std::size_t k; (k = next.fetch_add(1)) < chunks.size();) {
        std::vector<CheckedLine>& lines = chunks[k].Lines;
        lines.swap(thread->Free);
        lines.clear();
        chunks[k].Breaks =
            thread->Checker.CheckChunk(chunks[k].Text, 1, &lines);
        if (!turns.Await(k)) return;  // another thread failed
        if (k == 0) Finish();
        checked_.fetch_add(lines.size(), std::memory_order_relaxed);
        if (admitChunk(file, chunks, k, &order)) lines.swap(thread->Free);
        turns.Pass();
      }
    } catch (...) {
      turns.Abandon();
      throw;
    }
  };
  fanOut(helpers_, std::min(helpers_.size() + 1, chunks.size()), work);

  std::uint64_t breaks = 0;
  for (const Chunk& chunk : chunks) breaks += chunk.Breaks;
  if (order.Written < chunks.size()) {
    // The tables are built, and the rest written, while the next batch is
    // read and checked.
    auto rest = [this, file, &chunks, from = order.Written] {
      finishBatch(file, chunks, from);
    };
    if (writer_) {
      ordered_ = writer_->Start(rest);
    } else {
      rest();
    }
  }
  return breaks;
}

void BatchChecker::WriteAlone(std::uint32_t file, const CheckedLine& line) {
  Finish();
  report_->WriteRecord(file, line);
}

bool BatchChecker::admitChunk(std::uint32_t file, std::vector<Chunk>& chunks,
                              std::size_t k, BatchOrder* order) {
  Chunk& chunk = chunks[k];
  for (CheckedLine& checked : chunk.Lines) checked.Line += order->NextLine - 1;
  order->NextLine += chunk.Breaks;
  comparer_->Admit(file, chunk.Lines);
  // Once a record waits for its issue's table, the chunks from there on
  // wait for finishBatch.
  if (order->Written == k && !comparer_->Unresolved()) {
    writeChunk(file, chunk);
    ++order->Written;
    return true;
  }
  return false;
}

void BatchChecker::finishBatch(std::uint32_t file, std::vector<Chunk>& chunks,
                               std::size_t from) {
  comparer_->Resolve();
  for (std::size_t k = from; k < chunks.size(); ++k) {
    writeChunk(file, chunks[k]);
  }
}

void BatchChecker::writeChunk(std::uint32_t file, const Chunk& chunk) {
  // The players' counts are met in no order: each is fetched from memory a
  // few records ahead, its place in the index first.
  constexpr std::size_t kIndexAhead = 64, kEntryAhead = 16;
  const std::vector<CheckedLine>& lines = chunk.Lines;
  auto ahead = [&](std::size_t k, TableAhead what) {
    if (k < lines.size()) screens_->Prefetch(lines[k], what);
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ahead(k + kIndexAhead, TableAhead::kIndex);
    ahead(k + kEntryAhead, TableAhead::kEntry);
    report_->WriteRecord(file, lines[k]);
    screens_->Add(file, lines[k]);
  }
}

Result<std::uint64_t> checkLedger(
    LedgerInput& input, std::uint32_t file, std::uint64_t firstLine,
    Worker* reader, BatchChecker& checker,
    const std::function<Status(std::uint64_t)>& afterBatch) {
  BatchReader batches(&input, reader);
  std::uint64_t line = firstLine;  // the number of the next batch's first line
  for (;;) {
    Result<std::optional<LedgerBatch>> batch = batches.Next();
    if (!batch) {
      checker.Finish();
      return batch.error();
    }
    if (!batch.value()) break;
    if (batch.value()->TooLong) {
      // One line longer than any receipt: reported, then passed over.
      CheckedLine tooLong;
      tooLong.Line = line++;
      tooLong.Invalid =
          std::make_unique<const std::string>(lineTooLongMessage());
      checker.WriteAlone(file, tooLong);
    } else {
      line += checker.Check(file, batch.value()->Text, line);
    }
    if (Status going = afterBatch(batches.Consumed()); !going) {
      checker.Finish();
      return going.error();
    }
  }
  checker.Finish();
  return line - firstLine;
}

}  // namespace lottery_verifier

/*
 * Alternates two buffers to cut a ledger into batches that end at line breaks. Next() gives out
 * the whole lines of one while fill() loads the other, which readAhead() has started with the
 * cut-off tail. fill() shares end_, failure_ and skipping_ with Next(), so Next() waits for a
 * running read before touching them.
 */
#include "tools/lottery_verifier/audit/input/batch_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tools/lottery_verifier/io/receipt.h"

namespace lottery_verifier {
namespace {

constexpr std::size_t kReadBytes = 1 << 20;
// A buffer holds a batch and one line of the largest receipt size; its
// pages are touched only as far as it is filled.
constexpr std::size_t kBufferBytes =
    kBatchBytes + kMaxReceiptBytes + kReadBytes;

}  // namespace

struct BatchReader::Buffer {
  std::unique_ptr<char[]> Data{new char[kBufferBytes]};
  std::size_t Used = 0;
  bool HaveBreak = false;  // holds a whole line
};

BatchReader::BatchReader(LedgerInput* input, Worker* reader)
    : input_(input),
      reader_(reader),
      current_(std::make_unique<Buffer>()),
      next_(std::make_unique<Buffer>()) {}

// The read running on reader_ is waited for (by reading_) before the
// buffers it fills go.
BatchReader::~BatchReader() = default;

void BatchReader::fill(Buffer& buffer) {
  while (!end_ && buffer.Used < kBufferBytes &&
         (buffer.Used < kBatchBytes || !buffer.HaveBreak)) {
    char* const at = buffer.Data.get() + buffer.Used;
    const std::size_t room = std::min(kReadBytes, kBufferBytes - buffer.Used);
    Result<std::size_t> got = input_->Read({at, room});
    if (!got) failure_ = got.error();
    if (!got || got.value() == 0) {
      end_ = true;
      break;
    }
    std::string_view fresh(at, got.value());
    if (skipping_) {
      // Nothing is kept while skipping: the rest of the line goes.
      const std::size_t lineEnd = fresh.find('\n');
      // Used stays put, so the next read overwrites these bytes.
      if (lineEnd == std::string_view::npos) continue;
      skipping_ = false;
      fresh.remove_prefix(lineEnd + 1);
      // Source and target may overlap, which memcpy does not allow.
      std::memmove(at, fresh.data(), fresh.size());
    }
    if (fresh.find('\n') != std::string_view::npos) buffer.HaveBreak = true;
    buffer.Used += fresh.size();
  }
}

void BatchReader::readAhead(std::size_t take) {
  Buffer& current = *current_;
  Buffer& next = *next_;
  // With "ab\ncd" and a take of 3, "cd" is copied over and Used starts at 2.
  next.Used = current.Used - take;
  next.HaveBreak = false;
  std::memcpy(next.Data.get(), current.Data.get() + take, next.Used);
  if (end_) return;
  if (reader_ != nullptr) {
    reading_ = reader_->Start([this] { fill(*next_); });
  } else {
    fill(next);
  }
}

Result<std::optional<LedgerBatch>> BatchReader::Next() {
  switch (stage_) {
    case Stage::kFirst:
      fill(*current_);
      break;
    case Stage::kAfterBatch:
      // The job looks up next_ when it runs, so the swap must wait for its end.
      reading_.Wait();
      std::swap(current_, next_);
      break;
    case Stage::kAfterTooLong:
      current_->Used = 0;
      skipping_ = true;
      fill(*current_);
      break;
    case Stage::kDone:
      // The error is given once; later calls return nothing.
      if (failure_) return *std::exchange(failure_, std::nullopt);
      return std::optional<LedgerBatch>();
  }
  consumed_ = input_->Consumed();
  Buffer& current = *current_;
  const std::string_view text(current.Data.get(), current.Used);
  std::size_t take = text.size();
  // At a clean end the last line counts even without a break; after a failed read it may be cut
  // short, so it is dropped.
  if (!end_ || failure_) {
    const std::size_t lastBreak = text.rfind('\n');
    take = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  }
  if (take == 0 && !end_ && current.Used > kMaxReceiptBytes) {
    stage_ = Stage::kAfterTooLong;
    return std::optional<LedgerBatch>(LedgerBatch{{}, true});
  }
  // Set before readAhead(), whose job may write end_ meanwhile.
  stage_ = end_ ? Stage::kDone : Stage::kAfterBatch;
  readAhead(take);
  // take is 0 here only once end_ is set, so this call returns the error or nothing.
  if (take == 0) return Next();
  return std::optional<LedgerBatch>(LedgerBatch{text.substr(0, take), false});
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/verify/swap_targets.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/lottery_verifier/verify/multibuffer.h"

namespace lottery_verifier {
namespace {

constexpr char kStepLabel[] = "shuffle:";
constexpr std::size_t kStepLabelLength = sizeof kStepLabel - 1;
constexpr std::size_t kMaxDigits = 20;  // of any 64-bit number, with sign
// The steps a thread claims at a time when several share a run.
constexpr std::size_t kStepsPerClaim = 1 << 13;

// Writes the step number i at `at` and returns the end of what it wrote.
// Requires: kMaxDigits bytes of room.
char* writeStep(char* at, std::uint64_t i) {
  return std::to_chars(at, at + kMaxDigits, i).ptr;
}

// Writes "|issue:<issueID>", the end of every shuffle message, at `at` and
// returns the end of what it wrote. Requires: 7 + kMaxDigits bytes of room.
char* writeIssue(char* at, std::int64_t issueID) {
  std::memcpy(at, "|issue:", 7);
  return std::to_chars(at + 7, at + 7 + kMaxDigits, issueID).ptr;
}

// A step number in decimal that counts up in place, which costs far less
// than formatting each number afresh.
class StepDigits {
 public:
  explicit StepDigits(std::uint64_t i)
      : length_(static_cast<std::size_t>(writeStep(digits_, i) - digits_)) {}

  // Copies the digits to `at` and returns the end of what it wrote.
  char* Write(char* at) const {
    std::memcpy(at, digits_, kMaxDigits);  // only length_ bytes count
    return at + length_;
  }

  void Increment() {
    for (std::size_t d = length_; d-- > 0;) {
      if (digits_[d] != '9') {
        ++digits_[d];
        return;
      }
      digits_[d] = '0';
    }
    // All nines: one digit more, "10...0".
    digits_[0] = '1';
    digits_[length_++] = '0';
  }

 private:
  char digits_[kMaxDigits + 1] = {};
  std::size_t length_;
};

std::uint32_t target(std::uint64_t prefix, std::uint64_t i) {
  return static_cast<std::uint32_t>(drawValueOfPrefix(prefix, i + 1));
}

// Computes the targets of runs of steps on one thread with one engine. The
// multi-buffer engine takes its messages a burst at a time from fixed
// buffers, where the label and the issue are written once.
class TargetWriter {
 public:
  TargetWriter(DrawEngine engine, const DrawKey& key, std::int64_t issueID)
      : key_(key), issueID_(issueID) {
    if (engine != DrawEngine::kMultiBuffer) return;
    draws_.emplace(key);
    issueLength_ =
        static_cast<std::size_t>(writeIssue(issue_, issueID) - issue_);
    for (char* buffer : text_) {
      std::memcpy(buffer, kStepLabel, kStepLabelLength);
    }
  }

  void Fill(std::uint64_t first, std::span<std::uint32_t> out) {
    if (!draws_) return fillOneByOne(first, out);
    StepDigits step(first);
    for (std::size_t at = 0; at < out.size(); at += kBurst) {
      std::size_t count = std::min(kBurst, out.size() - at);
      fillBurst(first + at, step, out.subspan(at, count));
    }
  }

 private:
  static constexpr std::size_t kBurst = MultiBufferDraws::kBurst;

  void fillOneByOne(std::uint64_t first, std::span<std::uint32_t> out) {
    char message[kShuffleMessageMax];
    for (std::size_t k = 0; k < out.size(); ++k) {
      std::size_t length = formatShuffleMessage(message, first + k, issueID_);
      out[k] = target(key_.Prefix({message, length}), first + k);
    }
  }

  // Computes the steps from `first`, whose digits `step` holds, and leaves
  // `step` at the step after the last. Requires: out.size() <= kBurst.
  void fillBurst(std::uint64_t first, StepDigits& step,
                 std::span<std::uint32_t> out) {
    assert(out.size() <= kBurst);
    for (std::size_t k = 0; k < out.size(); ++k) {
      char* buffer = text_[k];
      char* end = step.Write(buffer + kStepLabelLength);
      step.Increment();
      std::memcpy(end, issue_, issueLength_);
      messages_[k] = std::string_view(
          buffer, static_cast<std::size_t>(end - buffer) + issueLength_);
    }
    draws_->Prefixes({messages_, out.size()}, {prefixes_, out.size()});
    for (std::size_t k = 0; k < out.size(); ++k) {
      out[k] = target(prefixes_[k], first + k);
    }
  }

  const DrawKey& key_;
  std::int64_t issueID_;
  std::optional<MultiBufferDraws> draws_;  // only for the multi-buffer engine
  char issue_[kShuffleMessageMax];
  std::size_t issueLength_ = 0;
  char text_[kBurst][kShuffleMessageMax];
  std::string_view messages_[kBurst];
  std::uint64_t prefixes_[kBurst];
};

}  // namespace

std::size_t formatShuffleMessage(std::span<char, kShuffleMessageMax> buffer,
                                 std::uint64_t i, std::int64_t issueID) {
  static_assert(kStepLabelLength + kMaxDigits + 7 + kMaxDigits <=
                kShuffleMessageMax);
  std::memcpy(buffer.data(), kStepLabel, kStepLabelLength);
  char* at = writeStep(buffer.data() + kStepLabelLength, i);
  return static_cast<std::size_t>(writeIssue(at, issueID) - buffer.data());
}

void SwapTargets(DrawEngine engine, unsigned threads, const DrawKey& key,
                 std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out) {
  assert(first >= 1 && first + out.size() <= (std::uint64_t{1} << 32));
  if (engine == DrawEngine::kMultiBuffer && !multiBufferAvailable()) {
    engine = DrawEngine::kOpenSSL;
  }
  std::size_t workers = std::clamp<std::size_t>(
      out.size() / kMinValuesPerThread, 1, std::max(threads, 1u));
  if (workers == 1) return TargetWriter(engine, key, issueID).Fill(first, out);

  // The threads claim steps in turn until none is left, so that one the
  // system slows down holds the others up by one claim at most.
  std::atomic<std::size_t> next{0};
  fanOut(workers, [&](std::size_t) {
    TargetWriter writer(engine, key, issueID);
    for (std::size_t begin;
         (begin = next.fetch_add(kStepsPerClaim)) < out.size();) {
      std::size_t count = std::min(kStepsPerClaim, out.size() - begin);
      writer.Fill(first + begin, out.subspan(begin, count));
    }
  });
}

void SwapTargets(const DrawKey& key, std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out) {
  DrawEngine engine = out.size() >= kMinMultiBufferRun && multiBufferAvailable()
                          ? DrawEngine::kMultiBuffer
                          : DrawEngine::kOpenSSL;
  // Short runs stay on one thread whatever the hardware has; asking it
  // costs a file read.
  unsigned threads =
      out.size() >= 2 * kMinValuesPerThread ? hardwareThreads() : 1;
  SwapTargets(engine, threads, key, issueID, first, out);
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/verify/swap_targets.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/lottery_verifier/verify/multibuffer.h"

namespace lottery_verifier {
namespace {

constexpr char kStepLabel[] = "shuffle:";
constexpr std::size_t kStepLabelLength = sizeof kStepLabel - 1;

// Writes "|issue:<issueID>", the end of every shuffle message, at `at` and
// returns the end of what it wrote. Requires: 27 bytes of room.
char* writeIssue(char* at, char* end, std::int64_t issueID) {
  std::memcpy(at, "|issue:", 7);
  return std::to_chars(at + 7, end, issueID).ptr;
}

std::uint32_t target(std::uint64_t prefix, std::uint64_t i) {
  return static_cast<std::uint32_t>(prefix % (i + 1));
}

void openSslTargets(const DrawKey& key, std::int64_t issueID,
                    std::uint64_t first, std::span<std::uint32_t> out) {
  char message[kShuffleMessageMax];
  for (std::size_t k = 0; k < out.size(); ++k) {
    std::uint64_t i = first + k;
    std::size_t length = formatShuffleMessage(message, i, issueID);
    out[k] = target(key.Prefix(std::string_view(message, length)), i);
  }
}

// Builds the messages a burst at a time in fixed buffers: the label and the
// issue are formatted once, only the step number changes.
void multiBufferTargets(const DrawKey& key, std::int64_t issueID,
                        std::uint64_t first, std::span<std::uint32_t> out) {
  constexpr std::size_t kBurst = MultiBufferDraws::kBurst;
  MultiBufferDraws draws(key);
  char issue[kShuffleMessageMax];
  std::size_t issueLength = static_cast<std::size_t>(
      writeIssue(issue, issue + sizeof issue, issueID) - issue);
  char text[kBurst][kShuffleMessageMax];
  std::string_view messages[kBurst];
  std::uint64_t prefixes[kBurst];
  for (char* buffer : text) std::memcpy(buffer, kStepLabel, kStepLabelLength);

  for (std::size_t at = 0; at < out.size(); at += kBurst) {
    std::size_t count = std::min(kBurst, out.size() - at);
    for (std::size_t k = 0; k < count; ++k) {
      char* buffer = text[k];
      char* end = std::to_chars(buffer + kStepLabelLength,
                                buffer + kShuffleMessageMax, first + at + k)
                      .ptr;
      std::memcpy(end, issue, issueLength);
      messages[k] = std::string_view(
          buffer, static_cast<std::size_t>(end - buffer) + issueLength);
    }
    draws.Prefixes({messages, count}, {prefixes, count});
    for (std::size_t k = 0; k < count; ++k) {
      out[at + k] = target(prefixes[k], first + at + k);
    }
  }
}

}  // namespace

std::size_t formatShuffleMessage(char* buffer, std::uint64_t i,
                                 std::int64_t issueID) {
  char* end = buffer + kShuffleMessageMax;
  std::memcpy(buffer, kStepLabel, kStepLabelLength);
  char* at = std::to_chars(buffer + kStepLabelLength, end, i).ptr;
  return static_cast<std::size_t>(writeIssue(at, end, issueID) - buffer);
}

unsigned hardwareThreads() {
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

void SwapTargets(DrawEngine engine, unsigned threads, const DrawKey& key,
                 std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out) {
  auto compute = engine == DrawEngine::kMultiBuffer && multiBufferAvailable()
                     ? multiBufferTargets
                     : openSslTargets;
  std::size_t parts = std::clamp<std::size_t>(out.size() / kMinValuesPerThread,
                                              1, std::max(threads, 1u));
  // Part p covers [p * size / parts, (p + 1) * size / parts); the calling
  // thread takes part 0 once the others are started.
  auto bound = [&](std::size_t p) {
    return out.size() / parts * p + out.size() % parts * p / parts;
  };
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (std::size_t p = 1; p < parts; ++p) {
    std::size_t begin = bound(p);
    std::span<std::uint32_t> part = out.subspan(begin, bound(p + 1) - begin);
    try {
      helpers.emplace_back(compute, std::cref(key), issueID, first + begin,
                           part);
    } catch (const std::system_error&) {
      compute(key, issueID, first + begin, part);
    }
  }
  compute(key, issueID, first, out.first(bound(1)));
  for (std::thread& helper : helpers) helper.join();
}

void SwapTargets(const DrawKey& key, std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out) {
  DrawEngine engine = out.size() >= kMinMultiBufferRun && multiBufferAvailable()
                          ? DrawEngine::kMultiBuffer
                          : DrawEngine::kOpenSsl;
  SwapTargets(engine, hardwareThreads(), key, issueID, first, out);
}

}  // namespace lottery_verifier

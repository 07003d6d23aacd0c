// The j values of the keyed shuffle, computed in batches.

#ifndef LOTTERY_VERIFIER_VERIFY_SWAP_TARGETS_H_
#define LOTTERY_VERIFIER_VERIFY_SWAP_TARGETS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {

// The ways of computing many draw values; all give the same values.
enum class DrawEngine {
  kOpenSSL,      // one HMAC after another with DrawKey
  kMultiBuffer,  // bursts of HMACs side by side with MultiBufferDraws
};

// The fewest values a run hands to a thread of its own.
inline constexpr std::size_t kMinValuesPerThread = 1 << 15;

// The fewest values for which SwapTargets without an engine picks the
// multi-buffer one: below this, setting it up would cost more than it saves.
inline constexpr std::size_t kMinMultiBufferRun = 1 << 14;

// Fills out[k] with the swap target of shuffle step i = first + k, that is
// drawValue(key, "shuffle:<i>|issue:<issueID>", i + 1), so out[k] <= i.
// The result depends only on the key, the steps and the issue: not on the
// engine nor on the threads. Uses `engine` (kMultiBuffer computes with the
// DrawKey where multiBufferAvailable() is false) on up to `threads` threads
// at once, the calling one included, and no more than one thread per
// kMinValuesPerThread values; threads below 1 count as 1. Where no new
// thread can be started, the threads running do all the work.
// Requires: first >= 1 and first + out.size() <= 2^32.
void SwapTargets(DrawEngine engine, unsigned threads, const DrawKey& key,
                 std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out);

// As above, on every hardware thread, with the multi-buffer engine for runs
// of at least kMinMultiBufferRun values where it is available.
void SwapTargets(const DrawKey& key, std::int64_t issueID, std::uint64_t first,
                 std::span<std::uint32_t> out);

// Writes "shuffle:<i>|issue:<issueID>" into buffer and returns its length.
constexpr std::size_t kShuffleMessageMax = 64;
std::size_t formatShuffleMessage(std::span<char, kShuffleMessageMax> buffer,
                                 std::uint64_t i, std::int64_t issueID);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_SWAP_TARGETS_H_

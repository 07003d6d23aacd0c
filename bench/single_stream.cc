/*
 * Hashes one fixed buffer repeatedly against a steady clock and halves the block rate for the draw
 * bound, measuring afresh on each call.
 */
#include "bench/single_stream.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace lottery_verifier {

double singleStreamBlocksPerSecond(double seconds) {
  constexpr std::size_t kBufferBytes = 16 * 1024;
  std::vector<unsigned char> buffer(kBufferBytes, 0x5a);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  std::chrono::duration<double> elapsed{};
  std::uint64_t buffers = 0;
  do {
    // Reading the clock once per 64 buffers (1 MiB) keeps its cost out of the rate; even zero
    // `seconds` gets one batch.
    for (int k = 0; k < 64; ++k) {
      SHA256(buffer.data(), buffer.size(), digest);
      benchmark::DoNotOptimize(digest);
    }
    buffers += 64;
    elapsed = Clock::now() - start;
  } while (elapsed.count() < seconds);
  // Dividing by the measured time, not `seconds`, absorbs the last batch's overrun. Each buffer
  // counts as 16384 / 64 = 256 blocks, without SHA-256's padding block.
  return static_cast<double>(buffers * (kBufferBytes / 64)) / elapsed.count();
}

double singleStreamDrawBound(double seconds) {
  return singleStreamBlocksPerSecond(seconds) / 2;
}

}  // namespace lottery_verifier

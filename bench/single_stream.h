// The rate one SHA-256 stream reaches on this machine, the yardstick of the
// benchmarks: a draw value costs two blocks, so one stream of blocks allows
// half as many draw values.

#ifndef LOTTERY_VERIFIER_BENCH_SINGLE_STREAM_H_
#define LOTTERY_VERIFIER_BENCH_SINGLE_STREAM_H_

#include <chrono>

namespace lottery_verifier {

// Returns the 64-byte blocks per second that OpenSSL's SHA256 hashes in one
// thread, over 16 KiB buffers, measured for about `seconds` now.
double singleStreamBlocksPerSecond(double seconds);

// Returns singleStreamBlocksPerSecond(seconds) / 2: the draw values per
// second one stream allows.
double singleStreamDrawBound(double seconds);

// Wall time since construction, for rates compared with the bound.
class Stopwatch {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_BENCH_SINGLE_STREAM_H_

// Draw values per second through each engine and thread count, and how
// they compare with the rate one SHA-256 stream allows (x_bound).

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/single_stream.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/multibuffer.h"
#include "tools/lottery_verifier/verify/swap_targets.h"

namespace lottery_verifier {
namespace {

constexpr double kBoundSeconds = 0.3;
constexpr std::size_t kRun = 1 << 20;  // draw values per iteration, a chunk

const DrawKey& benchKey() {
  static const DrawKey key(
      decodeHex("ddeeff00112233445566778899aabbccddeeff00112233445566778899aab"
                "bcc")
          .Bytes);
  return key;
}

// SHA-256 over 16 KiB buffers in one thread: the yardstick itself.
void BM_Sha256SingleStream(benchmark::State& state) {
  std::vector<unsigned char> buffer(16 * 1024, 0x5a);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA256(buffer.data(), buffer.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  double blocks = static_cast<double>(state.iterations()) * (16 * 1024 / 64);
  state.counters["blocks/s"] =
      benchmark::Counter(blocks, benchmark::Counter::kIsRate);
  state.counters["bound_draws/s"] =
      benchmark::Counter(blocks / 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sha256SingleStream)->UseRealTime();

// Args: engine (0 OpenSSL, 1 multi-buffer) and threads (0: every hardware
// thread). The bound is measured just before, in the same run.
void BM_DrawValues(benchmark::State& state) {
  DrawEngine engine =
      state.range(0) == 0 ? DrawEngine::kOpenSSL : DrawEngine::kMultiBuffer;
  unsigned threads = state.range(1) == 0
                         ? hardwareThreads()
                         : static_cast<unsigned>(state.range(1));
  if (engine == DrawEngine::kMultiBuffer && !multiBufferAvailable()) {
    state.SkipWithError(std::string(multiBufferDescription()).c_str());
    return;
  }
  double bound = singleStreamDrawBound(kBoundSeconds);
  std::vector<std::uint32_t> out(kRun);
  std::uint64_t first = 1'000'000;
  Stopwatch watch;
  for (auto _ : state) {
    SwapTargets(engine, threads, benchKey(), 2005, first, out);
    benchmark::DoNotOptimize(out.data());
    first = first < 4'000'000'000u ? first + kRun : 1'000'000;
  }
  double draws = static_cast<double>(state.iterations()) * kRun;
  state.SetItemsProcessed(static_cast<std::int64_t>(draws));
  state.counters["bound_draws/s"] = bound;
  state.counters["x_bound"] = draws / watch.Seconds() / bound;
  state.SetLabel(
      (engine == DrawEngine::kOpenSSL
           ? std::string("openssl")
           : "multi-buffer " + std::string(multiBufferDescription())) +
      ", " + std::to_string(threads) + " thread(s)");
}
BENCHMARK(BM_DrawValues)
    ->ArgNames({"engine", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->UseRealTime();

}  // namespace
}  // namespace lottery_verifier

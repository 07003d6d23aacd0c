// The full keyed shuffle of a pool and the trace of one slot, for pools of
// 10^6 and 10^7 slots. x_bound compares the steps per second with the draw
// values per second one SHA-256 stream allows, measured just before.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "bench/single_stream.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/ichiban.h"

namespace lottery_verifier {
namespace {

constexpr double kBoundSeconds = 0.3;

DrawKey benchKey() {
  return DrawKey(
      decodeHex("ddeeff00112233445566778899aabbccddeeff00112233445566778899aab"
                "bcc")
          .Bytes);
}

void setCounters(benchmark::State& state, double bound, double seconds) {
  double steps = static_cast<double>(state.iterations()) *
                 static_cast<double>(state.range(0) - 1);
  state.SetItemsProcessed(static_cast<std::int64_t>(steps));
  state.counters["bound_draws/s"] = bound;
  state.counters["x_bound"] = steps / seconds / bound;
}

// shuffleSlots on 32-bit slots; each iteration shuffles the last one's
// result again, which costs the same.
void BM_ShuffleSlots(benchmark::State& state) {
  DrawKey key = benchKey();
  std::vector<std::uint32_t> slots(static_cast<std::size_t>(state.range(0)));
  std::iota(slots.begin(), slots.end(), 0u);
  double bound = singleStreamDrawBound(kBoundSeconds);
  Stopwatch watch;
  for (auto _ : state) {
    shuffleSlots<std::uint32_t>(key, 2005, slots);
    benchmark::DoNotOptimize(slots.data());
  }
  setCounters(state, bound, watch.Seconds());
}
BENCHMARK(BM_ShuffleSlots)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// traceSlot of slot 0 (slot 1 of the report), which takes every step.
void BM_TraceSlot(benchmark::State& state) {
  DrawKey key = benchKey();
  auto n = static_cast<std::uint64_t>(state.range(0));
  double bound = singleStreamDrawBound(kBoundSeconds);
  Stopwatch watch;
  for (auto _ : state) {
    benchmark::DoNotOptimize(traceSlot(key, 2005, n, 0));
  }
  setCounters(state, bound, watch.Seconds());
}
BENCHMARK(BM_TraceSlot)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lottery_verifier

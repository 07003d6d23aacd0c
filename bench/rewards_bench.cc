// Reading long reward lists: 5,000,000 entries, the weight list of a receipt
// of about 49 MB (bench/long_receipt writes one).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {
namespace {

constexpr std::int64_t kEntries = 5'000'000;

// "<ID>:<number>" entries as bench/long_receipt writes them; with names,
// "<ID>:Prize <ID>:<number>".
const std::string& longList(bool named) {
  static const std::array<std::string, 2> lists = [] {
    std::string plain, withNames;
    for (std::int64_t k = 0; k < kEntries; ++k) {
      const std::string id = std::to_string(1'000'000 + k);
      const std::string number = std::to_string(1 + k % 9);
      if (k > 0) {
        plain += ',';
        withNames += ',';
      }
      plain += id + ":" + number;
      withNames += id + ":Prize " + id + ":" + number;
    }
    return std::array<std::string, 2>{plain, withNames};
  }();
  return lists[named ? 1 : 0];
}

void setCounters(benchmark::State& state, const std::string& text) {
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(text.size()));
}

// Arg: 0 for "ID:number" entries, 1 for "ID:name:number".
void BM_ParseRewardsString(benchmark::State& state) {
  const std::string& text = longList(state.range(0) == 1);
  for (auto _ : state) {
    std::vector<RewardItem> items = ParseRewardsString(text);
    benchmark::DoNotOptimize(items.data());
  }
  setCounters(state, text);
}
BENCHMARK(BM_ParseRewardsString)
    ->ArgName("named")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The entries read one at a time and summed, as a draw that needs no list
// could use them.
void BM_RewardListReader(benchmark::State& state) {
  const std::string& text = longList(state.range(0) == 1);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    RewardListReader reader(text);
    while (std::optional<RewardEntry> entry = reader.Next()) {
      sum += static_cast<std::uint64_t>(entry->Number);
    }
    benchmark::DoNotOptimize(sum);
  }
  setCounters(state, text);
}
BENCHMARK(BM_RewardListReader)
    ->ArgName("named")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lottery_verifier

// The screens' part of an audit: counting each record in the ScreenCounts,
// as the audit does in ledger order, and the bytes kept per player.
//
//   build/bench/screen_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {
namespace {

// 50 weight lists of 10 entries (as bench/make_ledger.py writes them) and
// records of `players` players taking turns, with times 0.6 s apart.
struct Records {
  std::vector<std::unique_ptr<WeightList>> Lists;
  std::vector<CheckedLine> Lines;
};

Records unlimitedRecords(std::size_t count, std::int64_t players) {
  Records made;
  for (int k = 0; k < 50; ++k) {
    std::string text;
    for (int e = 0; e < 10; ++e) {
      text += (e ? "," : "") + std::to_string(100 + e) + ":" +
              std::to_string(1 + (k * 7 + e * 13) % 50);
    }
    auto list = std::make_unique<WeightList>();
    list->Text = std::make_shared<const std::string>(text);
    list->Size = 10;
    list->Fingerprint[0] = static_cast<std::uint8_t>(k);
    made.Lists.push_back(std::move(list));
  }
  std::mt19937_64 random(1);
  made.Lines.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    CheckedLine& line = made.Lines[k];
    line.Line = k + 1;
    line.Mode = DrawMode::kUnlimited;
    line.UserID = 1 + static_cast<std::int64_t>(k) % players;
    line.Weights = made.Lists[k % 50].get();
    line.WinIndex = random() % 10;
    line.Time = 1767225600 + static_cast<std::int64_t>(k) * 6 / 10;
  }
  return made;
}

void BM_ScreenCountsAdd(benchmark::State& state) {
  const auto players = static_cast<std::int64_t>(state.range(0));
  const Records records = unlimitedRecords(1000000, players);
  std::size_t users = 0, bytes = 0;
  for (auto _ : state) {
    ScreenCounts screenCounts;
    // As the audit adds them: each player fetched ahead.
    const std::vector<CheckedLine>& lines = records.Lines;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k + 32 < lines.size()) {
        screenCounts.Prefetch(lines[k + 32], TableAhead::kIndex);
      }
      if (k + 16 < lines.size()) {
        screenCounts.Prefetch(lines[k + 16], TableAhead::kEntry);
      }
      screenCounts.Add(0, lines[k]);
    }
    users = screenCounts.WeightPlayers().Size();
    bytes = screenCounts.WeightPlayers().Bytes();
    benchmark::DoNotOptimize(users);
  }
  state.SetItemsProcessed(state.iterations() * records.Lines.size());
  state.counters["players"] = static_cast<double>(users);
  state.counters["bytes_per_player"] =
      static_cast<double>(bytes) / static_cast<double>(users);
}
BENCHMARK(BM_ScreenCountsAdd)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// Records each from a 2-entry list of its own (as bench/make_ledger.py's
// "lists" ledger): all of one player (shape 1), or each of a player of its
// own (shape 0), the same records otherwise. The table's time per record
// should not depend on the shape: Find's probes per record are shown.
Records listRecords(std::size_t count, bool onePlayer) {
  Records made;
  made.Lines.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    auto list = std::make_unique<WeightList>();
    char text[32];
    std::snprintf(text, sizeof text, "1:%zu,2:7", k + 1);
    list->Text = std::make_shared<const std::string>(text);
    list->Size = 2;
    // Fingerprints are digests: distinct and evenly spread.
    std::mt19937_64 bits(k);
    for (std::uint8_t& byte : list->Fingerprint) {
      byte = static_cast<std::uint8_t>(bits());
    }
    CheckedLine& line = made.Lines[k];
    line.Line = k + 1;
    line.Mode = DrawMode::kUnlimited;
    line.UserID = onePlayer ? 1 : 1 + static_cast<std::int64_t>(k);
    line.Weights = list.get();
    line.WinIndex = k % 2;
    line.Time = 1767225600 + static_cast<std::int64_t>(k) * 6 / 10;
    made.Lists.push_back(std::move(list));
  }
  return made;
}

void BM_ScreenCountsLists(benchmark::State& state) {
  const Records records = listRecords(static_cast<std::size_t>(state.range(1)),
                                      state.range(0) == 1);
  std::uint64_t probes = 0;
  for (auto _ : state) {
    ScreenCounts screenCounts;
    for (const CheckedLine& line : records.Lines) screenCounts.Add(0, line);
    probes = screenCounts.WeightPlayers().Probes();
    benchmark::DoNotOptimize(probes);
  }
  state.SetItemsProcessed(state.iterations() * records.Lines.size());
  state.counters["probes_per_record"] =
      static_cast<double>(probes) / static_cast<double>(records.Lines.size());
}
BENCHMARK(BM_ScreenCountsLists)
    ->ArgNames({"one_player", "records"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Args({0, 400000})
    ->Args({1, 400000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lottery_verifier

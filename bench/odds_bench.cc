// Exact odds reports for many distinct weight lists, with the text of their
// numbers: what the audit computes once per list of a ledger, reading each
// list's text in place.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/stats/odds_report.h"
#include "tools/lottery_verifier/verify/odds.h"

namespace lottery_verifier {
namespace {

constexpr std::size_t kLists = 10000;
constexpr std::size_t kEntries = 100;

struct Workload {
  std::vector<std::vector<RewardItem>> Lists;
  std::vector<std::string> Texts;  // of Lists
  std::vector<std::vector<std::uint64_t>> Observed;
};

// kLists distinct lists of kEntries entries with weights up to maxWeight
// (the first entry's weight is the list's number, so no two are equal), and
// about 10^4 observed draws per list.
Workload makeWorkload(std::int64_t maxWeight) {
  std::mt19937_64 random(12);
  std::uniform_int_distribution<std::int64_t> weight(1, maxWeight);
  std::uniform_int_distribution<std::uint64_t> draws(0, 200);
  Workload work;
  for (std::size_t list = 0; list < kLists; ++list) {
    std::vector<RewardItem> rewards;
    std::string text;
    std::vector<std::uint64_t> observed;
    for (std::size_t i = 0; i < kEntries; ++i) {
      const std::int64_t w =
          i == 0 ? static_cast<std::int64_t>(list + 1) : weight(random);
      rewards.push_back({static_cast<std::int64_t>(1000 + i), "Prize", w, w});
      if (i > 0) text += ',';
      text += std::to_string(1000 + i);
      text += ":Prize:";
      text += std::to_string(w);
      observed.push_back(draws(random));
    }
    work.Lists.push_back(std::move(rewards));
    work.Texts.push_back(std::move(text));
    work.Observed.push_back(std::move(observed));
  }
  return work;
}

// Arg: the largest weight. 10^6 keeps totals small; 9 * 10^16 takes totals
// near 2^63. Each list's report from its text and the text of its numbers,
// as the odds line holds them, without the JSON around them.
void BM_OddsReports(benchmark::State& state) {
  const Workload work = makeWorkload(state.range(0));
  std::string line;
  for (auto _ : state) {
    for (std::size_t list = 0; list < kLists; ++list) {
      const RewardListText entries(work.Texts[list]);
      Result<OddsSummary> summary = summarizeOdds(entries, work.Observed[list]);
      const std::int64_t total = summary.value().TotalWeight;
      line.clear();
      walkEntryReports(entries, work.Observed[list], summary.value(),
                       [&](const EntryReport& entry) {
                         if (entry.Weight >= 1) {
                           appendNominal(entry.Weight, total, &line);
                         }
                         appendDecimal(entry.Count, &line);
                         appendProbability(entry.Count, kDrawValueBits, &line);
                         line.append(formatJsonDouble(entry.Expected));
                       });
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.counters["lists/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kLists),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OddsReports)
    ->Arg(1000000)
    ->Arg(90000000000000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The exact counts alone, without the texts and the test.
void BM_ExactCounts(benchmark::State& state) {
  const Workload work = makeWorkload(state.range(0));
  for (auto _ : state) {
    for (const std::vector<RewardItem>& rewards : work.Lists) {
      Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(rewards);
      benchmark::DoNotOptimize(odds);
    }
  }
}
BENCHMARK(BM_ExactCounts)
    ->Arg(1000000)
    ->Arg(90000000000000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lottery_verifier

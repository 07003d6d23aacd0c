// Where one ledger record's time goes, on one thread: decoding the line as
// verify-file does, and the whole line check (decoding, the draw's checks,
// the commitment, and for unlimited records the batched draw), per record.
// Shapes: 1 unlimited, 0 ichiban, 2 ichiban lines that repeat the line
// before but for their integers, 3 as 2 with a time string of its own on
// each line.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/io/ledger_line_decoder.h"

namespace lottery_verifier {
namespace {

// Lines shaped like those of bench/make_ledger.py, over 1,000 seeds.
std::string ledgerLines(bool unlimited, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    char seed[65];
    std::snprintf(seed, sizeof seed, "%016x%016x%016x%016x", k % 1000, 7, 11,
                  k % 1000);
    if (unlimited) {
      text += "{\"mode\":\"unlimited\",\"seed\":\"" + std::string(seed) +
              "\",\"issue_id\":" + std::to_string(1 + k % 5000) +
              ",\"user_id\":" + std::to_string(k + 1) +
              ",\"salt\":\"0a1b2c3d\",\"weights\":\"100:1,101:2,102:3,103:4,"
              "104:5,105:6,106:7,107:8,108:9,109:10\",\"reward_id\":105,"
              "\"seed_hash\":\"2865cac5efc1967b22598cf7ccfbfb998238f6b648483d"
              "bfaade476daec58c6d\"}\n";
    } else {
      text += "{\"mode\":\"ichiban\",\"seed\":\"" + std::string(seed) +
              "\",\"issue_id\":" + std::to_string(3000 + k % 1000) +
              ",\"slot_index\":" + std::to_string(1 + k / 1000) +
              ",\"rewards\":\"1:1,2:9,3:990\",\"reward_id\":3,\"seed_hash\":"
              "\"2865cac5efc1967b22598cf7ccfbfb998238f6b648483dbfaade476daec5"
              "8c6d\"}\n";
    }
  }
  return text;
}

// Lines of one ichiban issue in slot order, as in bench/make_ledger.py's
// big ledger: each repeats the one before but for its integers, and with
// `withTime` its time, a second after the line before's.
std::string alikeLines(int count, bool withTime) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    char time[40] = "";
    if (withTime) {
      std::snprintf(time, sizeof time,
                    ",\"time\":\"2026-12-16T%02d:%02d:%02dZ\"", 3 + k / 3600,
                    k / 60 % 60, k % 60);
    }
    text +=
        "{\"mode\":\"ichiban\",\"seed\":\"ddeeff00112233445566778899aabbccdd"
        "eeff00112233445566778899aabbcc\",\"issue_id\":2005,\"slot_index\":" +
        std::to_string(k + 1) +
        ",\"rewards\":\"101:Gold:1000000,102:9000000\",\"reward_id\":" +
        (k % 10 == 0 ? "101" : "102") + time + "}\n";
  }
  return text;
}

void BM_DecodeLedgerRecord(benchmark::State& state) {
  const std::string text = ledgerLines(state.range(0) != 0, 1);
  const std::string_view line(text.data(), text.size() - 1);
  for (auto _ : state) benchmark::DoNotOptimize(decodeLedgerRecord(line));
  state.counters["records/s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeLedgerRecord)->ArgName("unlimited")->Arg(1)->Arg(0);

// Args 2 and 3: lines alike (alikeLines), without and with times.
void BM_CheckChunk(benchmark::State& state) {
  constexpr int kRecords = 4096;
  const std::int64_t shape = state.range(0);
  const std::string text = shape >= 2 ? alikeLines(kRecords, shape == 3)
                                      : ledgerLines(shape != 0, kRecords);
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> lines;
  for (auto _ : state) {
    lines.clear();
    checker.CheckChunk(text, 1, &lines);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckChunk)->ArgName("shape")->Arg(1)->Arg(0)->Arg(2)->Arg(3);

}  // namespace
}  // namespace lottery_verifier

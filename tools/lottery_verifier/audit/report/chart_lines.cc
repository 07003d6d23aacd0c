#include "tools/lottery_verifier/audit/report/chart_lines.h"

#include <map>
#include <string>
#include <unordered_map>

#include "tools/lottery_verifier/audit/findings/json_writer.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/report/odds_lines.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"
#include "tools/lottery_verifier/audit/stats/odds_report.h"

namespace lottery_verifier {
namespace {

namespace key = json_key;

// Writes "key":"file","first_line":N for the record at `packed`.
void appendPlace(std::string_view name, std::uint64_t packed,
                 const AuditReport& report, JsonWriter* json) {
  const RecordPlace place = unpackPlace(packed);
  json->Text(name, report.LedgerName(place.File))
      .Unsigned(key::kFirstLine, place.Line);
}

template <typename Key>
void appendWindows(const DriftWindows<Key>& windows, const WindowRule& rule,
                   bool byTime, const AuditReport& report, JsonWriter* json) {
  json->Text(key::kWindowsBy, byTime ? "time" : "lines")
      .Key(key::kWindows)
      .BeginArray();
  for (const auto& [start, window] : windows) {
    std::uint64_t draws = 0;
    for (std::uint64_t cell : window.Cells) draws += cell;
    json->BeginObject();
    appendPlace(key::kFirstFile, window.FirstRecord, report, json);
    json->Key(key::kStart);
    if (byTime) {
      json->Raw(timeWindowStart(static_cast<std::int64_t>(start), rule));
    } else {
      json->Null();
    }
    json->Key(key::kTime);
    if (window.Time) {
      json->Integer(*window.Time);
    } else {
      json->Null();
    }
    json->Unsigned(key::kDraws, draws)
        .Unsigned(key::kTop, window.Cells[0])
        .EndObject();
  }
  json->EndArray();
}

void appendWeightLine(const WeightScreens& list, const WindowRule& rule,
                      const AuditReport& report, std::string* out) {
  JsonWriter json(out);
  json.BeginObject().Text(key::kWeights, *list.Text);
  appendPlace(key::kFirstFile, list.FirstRecord, report, &json);
  json.Double(key::kTopProbability, list.Top.Probability);
  // As the drift screen cuts them: by time when every draw has one.
  if (list.Untimed == 0) {
    appendWindows(list.ByTime, rule, true, report, &json);
  } else {
    appendWindows(list.ByLines, rule, false, report, &json);
  }
  json.EndObject().EndLine();
}

void writeBins(std::string_view name, const PositionBins& bins,
               JsonWriter* json) {
  json->Key(name).BeginArray();
  for (std::uint64_t bin : bins) json->Unsigned(bin);
  json->EndArray();
}

void appendPoolLine(const PoolScreens& pool, std::size_t index,
                    const ScreenCounts& screens, const AuditReport& report,
                    std::string* out) {
  PositionBins positions{};
  std::uint64_t issues = 0;
  for (const IssueScreens& issue : screens.Issues()) {
    if (issue.Pool != index || !issue.Positions) continue;
    ++issues;
    for (std::size_t b = 0; b < kPositionBins; ++b) {
      positions[b] += (*issue.Positions)[b];
    }
  }
  JsonWriter json(out);
  json.BeginObject().Text(key::kRewards, pool.Text);
  appendPlace(key::kFirstFile, pool.FirstRecord, report, &json);
  json.Unsigned(key::kPool, pool.PoolSize)
      .Unsigned(key::kTopSlots, pool.Top.Slots)
      .Unsigned(key::kIssues, issues);
  writeBins(key::kPositions, positions, &json);
  writeBins(key::kBinSlots, positionBinSizes(pool.PoolSize), &json);
  json.EndObject().EndLine();
}

void appendPlayerLine(const PlayerLuck& player, const AuditReport& report,
                      std::string* out) {
  JsonWriter json(out);
  json.BeginObject().Integer(key::kUserID, player.UserID);
  appendPlace(key::kFirstFile, player.FirstRecord, report, &json);
  json.Unsigned(key::kDraws, player.Draws)
      .Unsigned(key::kTop, player.Top)
      .Double(key::kExpected, player.Expected)
      .EndObject()
      .EndLine();
}

}  // namespace

Status writeChartLines(std::span<const UnlimitedTally> tallies,
                       const ScreenCounts& screens, const AuditReport& report,
                       ReplacementFile* charts) {
  std::unordered_map<const PoolScreens*, std::size_t> poolIndex;
  for (std::size_t k = 0; k < screens.Pools().size(); ++k) {
    poolIndex.emplace(&screens.Pools()[k], k);
  }
  std::unordered_map<std::string, const WeightScreens*> weightsOf;
  for (const WeightScreens& list : screens.WeightLists()) {
    weightsOf.emplace(
        std::string(list.Fingerprint.begin(), list.Fingerprint.end()), &list);
  }
  std::string text;
  Status written;
  auto spill = [&] {
    if (text.size() < kOddsSpillBytes) return;
    if (written) written = charts->Write(text);
    text.clear();
  };
  for (const OrderedList& turn : listsInOrder(tallies, screens)) {
    if (turn.Pool != nullptr) {
      appendPoolLine(*turn.Pool, poolIndex.at(turn.Pool), screens, report,
                     &text);
    } else if (const auto at =
                   weightsOf.find(std::string(turn.Tally->Fingerprint.begin(),
                                              turn.Tally->Fingerprint.end()));
               at != weightsOf.end()) {
      appendWeightLine(*at->second, screens.Windows(), report, &text);
    }
    spill();
  }
  for (const PlayerLuck& player : playersLuck(screens)) {
    appendPlayerLine(player, report, &text);
    spill();
  }
  if (written) written = charts->Write(text);
  return written;
}

}  // namespace lottery_verifier

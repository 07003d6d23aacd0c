#include "tools/lottery_verifier/audit/report/chart_lines.h"

#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/report/odds_lines.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"
#include "tools/lottery_verifier/audit/stats/odds_report.h"

namespace lottery_verifier {
namespace {

// Appends "key":"file","first_line":N for the record at `packed`.
void appendPlace(std::string_view key, std::uint64_t packed,
                 const AuditReport& report, std::string* out) {
  const RecordPlace place = unpackPlace(packed);
  out->append("\"").append(key).append("\":");
  appendJsonString(report.LedgerName(place.File), out);
  out->append(",\"first_line\":").append(std::to_string(place.Line));
}

template <typename Key>
void appendWindows(const DriftWindows<Key>& windows, const WindowRule& rule,
                   bool byTime, const AuditReport& report, std::string* out) {
  out->append(byTime ? "\"windows_by\":\"time\",\"windows\":["
                     : "\"windows_by\":\"lines\",\"windows\":[");
  bool first = true;
  for (const auto& [key, window] : windows) {
    std::uint64_t draws = 0;
    for (std::uint64_t cell : window.Cells) draws += cell;
    out->append(first ? "{" : ",{");
    first = false;
    appendPlace("first_file", window.First, report, out);
    out->append(",\"start\":");
    if (byTime) {
      out->append(timeWindowStart(static_cast<std::int64_t>(key), rule));
    } else {
      out->append("null");
    }
    out->append(",\"time\":")
        .append(window.Time ? std::to_string(*window.Time) : "null")
        .append(",\"draws\":")
        .append(std::to_string(draws))
        .append(",\"top\":")
        .append(std::to_string(window.Cells[0]))
        .append("}");
  }
  out->append("]");
}

void appendWeightLine(const WeightScreens& list, const WindowRule& rule,
                      const AuditReport& report, std::string* out) {
  out->append("{\"weights\":");
  appendJsonString(*list.Text, out);
  out->append(",");
  appendPlace("first_file", list.First, report, out);
  out->append(",\"top_probability\":")
      .append(formatJsonDouble(list.Top.Probability))
      .append(",");
  // As the drift screen cuts them: by time when every draw has one.
  if (list.Untimed == 0) {
    appendWindows(list.ByTime, rule, true, report, out);
  } else {
    appendWindows(list.ByLines, rule, false, report, out);
  }
  out->append("}\n");
}

void appendPoolLine(const PoolScreens& pool, std::size_t index,
                    const ScreenBook& screens, const AuditReport& report,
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
  auto appendBins = [&](const PositionBins& bins) {
    for (std::size_t b = 0; b < kPositionBins; ++b) {
      out->append(b == 0 ? "[" : ",").append(std::to_string(bins[b]));
    }
    out->append("]");
  };
  out->append("{\"rewards\":");
  appendJsonString(pool.Text, out);
  out->append(",");
  appendPlace("first_file", pool.First, report, out);
  out->append(",\"pool\":")
      .append(std::to_string(pool.PoolSize))
      .append(",\"top_slots\":")
      .append(std::to_string(pool.Top.Slots))
      .append(",\"issues\":")
      .append(std::to_string(issues))
      .append(",\"positions\":");
  appendBins(positions);
  out->append(",\"bin_slots\":");
  appendBins(positionBinSizes(pool.PoolSize));
  out->append("}\n");
}

}  // namespace

Status writeChartLines(std::span<const UnlimitedTally> tallies,
                       const ScreenBook& screens, const AuditReport& report,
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
  for (const ListTurn& turn : listsInOrder(tallies, screens)) {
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
    text.append("{\"user_id\":")
        .append(std::to_string(player.UserID))
        .append(",");
    appendPlace("first_file", player.First, report, &text);
    text.append(",\"draws\":")
        .append(std::to_string(player.Draws))
        .append(",\"top\":")
        .append(std::to_string(player.Top))
        .append(",\"expected\":")
        .append(formatJsonDouble(player.Expected))
        .append("}\n");
    spill();
  }
  if (written) written = charts->Write(text);
  return written;
}

}  // namespace lottery_verifier

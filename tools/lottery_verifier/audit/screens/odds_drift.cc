// odds-drift: the windows of each weight list (by time when every draw has
// one, else by lines of a ledger) against each other, by a chi-square test
// of homogeneity.

#include "tools/lottery_verifier/audit/screens/odds_drift.h"

#include <algorithm>
#include <array>
#include <optional>

#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/homogeneity.h"

namespace lottery_verifier {
namespace {

// The drift cell of entry `index` of a list of `size` entries.
std::size_t driftCell(const WeightScreens& list, std::size_t index) {
  if (list.Top[index]) return 0;
  const std::size_t groups = std::min(list.Size, kDriftGroups);
  return 1 + index * groups / list.Size;
}

void countDraw(DriftWindow& window, std::size_t cell, std::uint64_t place,
               const std::optional<std::int64_t>& time) {
  if (window.FirstRecord == 0) {
    window.FirstRecord = place;
    window.Time = time;
  }
  window.Cells.Add(cell);
}

// Gives `list` the line window its LinesShadow stands for, if any: a copy
// of its one time window.
void linesOf(WeightScreens& list) {
  if (list.LinesShadow == kNoLinesShadow) return;
  const DriftWindow& shadow = (*list.ByTime.begin()).second;
  list.ByLines.At(list.LinesShadow, shadow.Cells.Size()) = shadow;
  list.LinesShadow = kNoLinesShadow;
}

// Windows are written with every cell, 0 past their list's.
void encodeWindow(const DriftWindow& window, ByteWriter& out) {
  for (std::size_t c = 0; c < kDriftCells; ++c) out.U64(window.Cells[c]);
  out.U64(window.FirstRecord);
  out.Bool(window.Time.has_value());
  out.I64(window.Time.value_or(0));
}

// Fails `in` when a cell past the list's `cells` is not 0.
void decodeWindow(ByteReader& in, std::size_t cells, DriftWindow& window) {
  if (window.Cells.Size() != cells) window.Cells = DriftCells(cells);
  for (std::size_t c = 0; c < kDriftCells; ++c) {
    const std::uint64_t draws = in.U64("window cell");
    if (c < cells) {
      window.Cells.Add(c, draws);
    } else if (draws != 0) {
      in.fail();
    }
  }
  window.FirstRecord = in.U64("window first record");
  const bool timed = in.Bool("window timed");
  const std::int64_t time = in.I64("window time");
  if (timed) window.Time = time;
}

template <typename Windows>
void driftOf(const WeightScreens& list, const Windows& windows,
             ScreenFamily& family) {
  // The top entries keep their cell; the other cells that would force the
  // windows together (fewer than 5 draws a window) are pooled into one.
  std::array<std::uint64_t, kDriftCells> totals{};
  for (const auto& [key, window] : windows) {
    for (std::size_t c = 0; c < kDriftCells; ++c) totals[c] += window.Cells[c];
  }
  std::array<std::size_t, kDriftCells> column{};
  std::size_t columns = 1;
  bool pooled = false;
  for (std::size_t c = 1; c < kDriftCells; ++c) {
    if (totals[c] >= kMinExpectedPerCell * windows.size()) {
      column[c] = columns++;
    } else {
      column[c] = kDriftCells;  // the pooled column, numbered below
      pooled = true;
    }
  }
  for (std::size_t c = 1; c < kDriftCells; ++c) {
    if (column[c] == kDriftCells) column[c] = columns;
  }
  if (pooled) ++columns;
  std::vector<std::uint64_t> counts(windows.size() * columns);
  std::vector<const DriftWindow*> order;
  for (const auto& [key, window] : windows) {
    std::uint64_t* row = counts.data() + order.size() * columns;
    for (std::size_t c = 0; c < kDriftCells; ++c) {
      row[column[c]] += window.Cells[c];
    }
    order.push_back(&window);
  }
  const std::optional<HomogeneityTest> test = homogeneityTest(counts, columns);
  if (!test) return;
  ScreenTest made =
      chiSquareScreenTest(FindingKind::kOddsDrift, list.FirstRecord,
                          list.Text.get(), order.size(), test->Test);
  const DriftWindow& deviant = *order[test->MostDeviantRow];
  made.Place = deviant.FirstRecord;
  made.Time = deviant.Time;
  family.Tests.push_back(made);
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  if (input.Sums.WeightLists().empty()) return "no unlimited draws";
  const std::size_t before = family.Made();
  for (const WeightScreens& list : input.Sums.WeightLists()) {
    if (list.Untimed == 0) {
      driftOf(list, list.ByTime, family);
    } else {
      driftOf(list, list.ByLines, family);
    }
  }
  if (family.Made() == before) {
    return "no list has enough draws in two windows for a chi-square test";
  }
  return std::nullopt;
}

// The members of a chi-square finding, then the time of the first record of
// the window that deviates most (null when it has none).
void write(const ScreenTest& test, FindingWriter& finding) {
  writeChiSquareMembers(test, "windows", finding);
  if (test.Time) {
    finding.Integer("time", *test.Time);
  } else {
    finding.Raw("time", "null");
  }
}

// The windows of a list of the charts, each with its place, start, time,
// draws and top outcomes.
template <typename Key>
void chartWindows(const DriftWindows<Key>& windows, const WindowRule& rule,
                  bool byTime, ChartLines& lines, JsonWriter& json) {
  namespace key = json_key;
  json.Text(key::kWindowsBy, byTime ? "time" : "lines")
      .Key(key::kWindows)
      .BeginArray();
  for (const auto& [start, window] : windows) {
    std::uint64_t draws = 0;
    for (std::uint64_t cell : window.Cells) draws += cell;
    json.BeginObject();
    lines.Place(key::kFirstFile, window.FirstRecord, json);
    json.Key(key::kStart);
    if (byTime) {
      json.Raw(timeWindowStart(static_cast<std::int64_t>(start), rule));
    } else {
      json.Null();
    }
    json.Key(key::kTime);
    if (window.Time) {
      json.Integer(*window.Time);
    } else {
      json.Null();
    }
    json.Unsigned(key::kDraws, draws)
        .Unsigned(key::kTop, window.Cells[0])
        .EndObject();
  }
  json.EndArray();
}

// A weight list's line: its chance of a top outcome and its windows, as
// the screen cuts them (by time when every draw has one).
void chart(const ScreenCounts& sums, ListRef ref, ChartLines& lines,
           JsonWriter& json) {
  if (ref.Kind != ListKind::kWeights) return;
  const WeightScreens& list = sums.WeightLists()[ref.Index];
  json.Double(json_key::kTopProbability, list.Top.Probability);
  if (list.Untimed == 0) {
    chartWindows(list.ByTime, sums.Windows(), true, lines, json);
  } else {
    chartWindows(list.ByLines, sums.Windows(), false, lines, json);
  }
}

}  // namespace

void countWindows(WeightScreens& list, std::uint32_t file, std::uint64_t place,
                  const CheckedLine& line, const WindowRule& rule) {
  const std::size_t cell = driftCell(list, line.WinIndex);
  const std::size_t cells = driftCellsOf(list.Size);
  const std::uint64_t lines =
      linesWindowKey(file, (line.Line - 1) / rule.Lines);
  const std::optional<std::int64_t> key =
      line.Time ? std::optional(timeWindow(*line.Time, rule)) : std::nullopt;
  // Most lists of a ledger of many have all their draws in one window of
  // each kind, the same draws: counted once, in the time window.
  if (list.LinesShadow != kNoLinesShadow &&
      !(key && lines == list.LinesShadow &&
        (*list.ByTime.begin()).first == *key)) {
    linesOf(list);
  }
  if (key && list.ByTime.empty() && list.ByLines.empty()) {
    list.LinesShadow = lines;
  }
  if (key) countDraw(list.ByTime.At(*key, cells), cell, place, line.Time);
  if (list.LinesShadow == kNoLinesShadow) {
    countDraw(list.ByLines.At(lines, cells), cell, place, line.Time);
  }
}

void mergeWindows(WeightScreens& list, WeightScreens& later) {
  linesOf(list);
  linesOf(later);
  list.ByTime.Merge(later.ByTime);
  list.ByLines.Merge(later.ByLines);
}

void encodeWindows(const WeightScreens& list, ByteWriter& out) {
  out.U64(list.ByTime.size());
  for (const auto& [key, window] : list.ByTime) {
    out.I64(key);
    encodeWindow(window, out);
  }
  // A line window that stands in the time window is written as its own.
  if (list.LinesShadow != kNoLinesShadow) {
    out.U64(1);
    out.U64(linesWindowFile(list.LinesShadow));
    out.U64(linesWindowOf(list.LinesShadow));
    encodeWindow((*list.ByTime.begin()).second, out);
  }
  if (list.LinesShadow == kNoLinesShadow) out.U64(list.ByLines.size());
  for (const auto& [key, window] : list.ByLines) {
    out.U64(linesWindowFile(key));
    out.U64(linesWindowOf(key));
    encodeWindow(window, out);
  }
}

void decodeWindows(ByteReader& in, WeightScreens& list) {
  const std::size_t cells = driftCellsOf(list.Size);
  for (std::uint64_t k = in.Count("time window count", kTimeWindowBytes);
       in.Ok() && k > 0; --k) {
    const std::int64_t key = in.I64("time window");
    DriftWindow& window = list.ByTime.At(key, cells);
    if (window.FirstRecord != 0) in.fail();  // each window once
    decodeWindow(in, cells, window);
  }
  for (std::uint64_t k = in.Count("line window count", kLinesWindowBytes);
       in.Ok() && k > 0; --k) {
    const std::uint64_t file = in.U64("line window ledger");
    if (file >= kMaxLedgers) in.fail();
    const std::uint64_t key = in.U64("line window");
    if (key > kMaxLines) in.fail();
    if (!in.Ok()) break;
    DriftWindow& window = list.ByLines.At(
        linesWindowKey(static_cast<std::uint32_t>(file), key), cells);
    if (window.FirstRecord != 0) in.fail();  // each window once
    decodeWindow(in, cells, window);
  }
}

constinit const ScreenDef kOddsDriftScreen{"odds-drift",
                                           FindingKind::kOddsDrift,
                                           needsOnly(&ScreenNeeds::Windows),
                                           run,
                                           write,
                                           chart};

}  // namespace lottery_verifier

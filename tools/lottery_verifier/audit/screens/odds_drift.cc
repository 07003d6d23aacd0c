// odds-drift: the windows of each weight list (by time when every draw has
// one, else by lines of a ledger) against each other, by a chi-square test
// of homogeneity.

#include <array>

#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/homogeneity.h"

namespace lottery_verifier {
namespace {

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
  ScreenTest made = chiSquareScreenTest(FindingKind::kOddsDrift, list.First,
                                        list.Text.get(), order.size(),
                                        test->Test);
  const DriftWindow& deviant = *order[test->MostDeviantRow];
  made.Place = deviant.First;
  made.Time = deviant.Time;
  family.Tests.push_back(made);
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  if (input.Book.WeightLists().empty()) return "no unlimited draws";
  const std::size_t before = family.Made();
  for (const WeightScreens& list : input.Book.WeightLists()) {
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

}  // namespace

constinit const ScreenDef kOddsDriftScreen{
    "odds-drift", FindingKind::kOddsDrift, needsOnly(&ScreenNeeds::Windows),
    run, write};

}  // namespace lottery_verifier

/*
 * Measures how far the rows of a table of counts stray from shared column proportions. Empty
 * columns are dropped first, since both the pooling of rows and the division by expected counts
 * rely on positive column totals. Consecutive rows are then pooled, and each pooled row's
 * deviation is added to the statistic, whose degrees of freedom come from the pooled table.
 */
#include "tools/lottery_verifier/audit/stats/homogeneity.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace lottery_verifier {
namespace {

// The columns that count something, with their totals.
struct KeptColumns {
  std::vector<std::size_t> Index;  // in the table
  std::vector<double> Total;
  double Grand = 0;
};

// Consecutive rows added together.
struct MergedRow {
  std::size_t FirstRow = 0;
  // Parallel to KeptColumns::Index, not to the table's own columns.
  std::vector<double> Counts;  // per kept column
  double Total = 0;
};

KeptColumns keptColumns(std::span<const std::uint64_t> counts,
                        std::size_t columns) {
  std::vector<double> totals(columns);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // Counts lie row after row: with 3 columns, index 7 is row 2, column 1.
    totals[i % columns] += static_cast<double>(counts[i]);
  }
  KeptColumns kept;
  for (std::size_t c = 0; c < columns; ++c) {
    if (totals[c] == 0) continue;
    kept.Index.push_back(c);
    kept.Total.push_back(totals[c]);
    kept.Grand += totals[c];
  }
  return kept;
}

void addRow(std::span<const std::uint64_t> row, const KeptColumns& kept,
            MergedRow& into) {
  for (std::size_t i = 0; i < kept.Index.size(); ++i) {
    const auto count = static_cast<double>(row[kept.Index[i]]);
    into.Counts[i] += count;
    into.Total += count;
  }
}

// Merges rows from the first until every cell of the merged row expects
// enough; a short remainder joins the last merged row.
std::vector<MergedRow> mergeRows(std::span<const std::uint64_t> counts,
                                 std::size_t columns, const KeptColumns& kept) {
  const double smallest =
      *std::min_element(kept.Total.begin(), kept.Total.end());
  std::vector<MergedRow> merged;
  MergedRow current;
  bool open = false;
  for (std::size_t r = 0; r * columns < counts.size(); ++r) {
    // Also replaces the moved-from contents of the last merged row before anything is added.
    if (!open) current = {r, std::vector<double>(kept.Index.size()), 0};
    open = true;
    addRow(counts.subspan(r * columns, columns), kept, current);
    // Expected counts are proportional to column totals, so the smallest column decides for the
    // whole row: with totals 30 and 70, a row of 20 expects 6 and 14, and 6 is tested.
    if (current.Total * smallest / kept.Grand >= kMinExpectedPerCell) {
      merged.push_back(std::move(current));
      open = false;
    }
  }
  if (open && merged.empty()) {
    merged.push_back(std::move(current));
  } else if (open) {
    // The enlarged row keeps its FirstRow.
    for (std::size_t i = 0; i < current.Counts.size(); ++i) {
      merged.back().Counts[i] += current.Counts[i];
    }
    merged.back().Total += current.Total;
  }
  return merged;
}

// The row's share of Chi2.
double contribution(const MergedRow& row, const KeptColumns& kept) {
  double sum = 0;
  for (std::size_t i = 0; i < row.Counts.size(); ++i) {
    const double expected = row.Total * kept.Total[i] / kept.Grand;
    const double difference = row.Counts[i] - expected;
    // Observing 9 where 6 are expected adds 9 / 6 = 1.5.
    sum += difference * difference / expected;
  }
  return sum;
}

}  // namespace

std::optional<HomogeneityTest> homogeneityTest(
    std::span<const std::uint64_t> counts, std::size_t columns) {
  assert(columns >= 1 && counts.size() % columns == 0);
  const KeptColumns kept = keptColumns(counts, columns);
  // An empty or all-zero table stops here too, before mergeRows takes the minimum of no totals.
  if (kept.Index.size() < 2) return std::nullopt;
  const std::vector<MergedRow> rows = mergeRows(counts, columns, kept);
  if (rows.size() < 2) return std::nullopt;
  HomogeneityTest result;
  // Below any share, so the first row is taken even when its share is 0.
  double largest = -1;
  for (const MergedRow& row : rows) {
    const double share = contribution(row, kept);
    result.Test.Chi2 += share;
    if (share > largest) {
      largest = share;
      result.MostDeviantRow = row.FirstRow;
    }
  }
  result.Test.DegreesOfFreedom =
      static_cast<int>((rows.size() - 1) * (kept.Index.size() - 1));
  result.Test.P =
      chiSquaredUpperTail(result.Test.Chi2, result.Test.DegreesOfFreedom);
  return result;
}

}  // namespace lottery_verifier

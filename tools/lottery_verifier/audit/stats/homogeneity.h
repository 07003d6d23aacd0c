// The chi-square test of homogeneity: do the rows of a table of counts
// (the draws of consecutive windows, by outcome) share one distribution?

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_HOMOGENEITY_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_HOMOGENEITY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"

namespace lottery_verifier {

struct HomogeneityTest {
  ChiSquareTest Test;
  // The first original row of the merged row that adds most to Chi2 (the
  // earliest such row on a tie).
  std::size_t MostDeviantRow = 0;
};

// Tests the table `counts`, rows of `columns` counts each, row after row.
// Columns that count nothing are dropped. Consecutive rows are merged, from
// the first, until each cell of the merged row expects at least
// kMinExpectedPerCell (row total times column total over the grand total);
// rows left over at the end, too few to make such a row, join the row
// before. Chi2 is the sum of (observed - expected)^2 / expected over the
// cells of the merged rows, with (rows - 1)(columns - 1) degrees of freedom.
// Returns nothing when fewer than two rows or two columns remain; so a
// column totalling fewer than kMinExpectedPerCell, which no row can expect
// that many in, leaves nothing to test.
// Requires: columns >= 1; counts.size() a multiple of columns; the grand
// total below 2^53.
std::optional<HomogeneityTest> homogeneityTest(
    std::span<const std::uint64_t> counts, std::size_t columns);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_HOMOGENEITY_H_

#include "tools/lottery_verifier/audit/stats/homogeneity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

// Chi2 of the merged table (merged by hand as the rules say), exact with
// Python's fractions; p from the chi-squared closed forms with Python's
// math: erfc(sqrt(x / 2)) for one degree of freedom, exp(-x / 2) *
// sum((x / 2)**i / i! for i < df / 2) for even df. The most deviant row by
// hand from each merged row's share of Chi2.
TEST(HomogeneityTest, KnownValues) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> counts;
    std::size_t columns;
    double chi2;
    int df;
    double p;
    std::size_t mostDeviantRow;
  };
  const Case cases[] = {
      {"two by two",
       {30, 10, 20, 40},
       2,
       16.666666666666668,
       1,
       4.455709060405608e-05,
       0},
      {"one window apart",
       {5, 95, 6, 94, 4, 96, 20, 80, 5, 95},
       2,
       24.72826086956522,
       4,
       5.7051502230756806e-05,
       3},
      // Rows 1 and 2 add 10 each: the earlier one is named.
      {"tie", {20, 20, 30, 10, 10, 30}, 2, 20, 2, 4.5399929762484854e-05, 1},
      // Column 2 counts nothing. Every cell must expect 5: a merged row
      // needs 5 * 85 / 18 draws, so rows 0-1, 2-4 (row 3 empty) and 5 merge,
      // and the short row 6 joins row 5: [[10, 8, 8], [26, 2, 2],
      // [11, 8, 10]].
      {"rows merged",
       {4,  3, 0, 3,  //
        6,  5, 0, 5,  //
        1,  1, 0, 0,  //
        0,  0, 0, 0,  //
        25, 1, 0, 2,  //
        10, 8, 0, 9,  //
        1,  0, 0, 1},
       4,
       18.611832663410066,
       4,
       0.0009366525081825118,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<HomogeneityTest> got =
        homogeneityTest(c.counts, c.columns);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->Test.Chi2, c.chi2, 1e-12 * c.chi2);
    EXPECT_EQ(got->Test.DegreesOfFreedom, c.df);
    EXPECT_NEAR(got->Test.P, c.p, 1e-12 * c.p);
    EXPECT_EQ(got->MostDeviantRow, c.mostDeviantRow);
  }
}

TEST(HomogeneityTest, NothingToTestWithFewerThanTwoRowsOrColumns) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> counts;
    std::size_t columns;
  };
  const Case cases[] = {
      {"empty", {}, 3},
      {"one row", {40, 60}, 2},
      {"one column counts", {0, 40, 0, 60}, 2},
      // Column 1 totals 4: no row can expect 5 in it, so all merge.
      {"rare column", {50, 1, 50, 2, 50, 1}, 2},
      // Rows 0-1 make one row (30 draws, expecting 5.6 in column 0); the
      // short row 2 joins it rather than standing alone.
      {"short last row joins", {5, 20, 0, 5, 1, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(homogeneityTest(c.counts, c.columns));
  }
}

}  // namespace
}  // namespace lottery_verifier

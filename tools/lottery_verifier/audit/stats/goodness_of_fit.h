// A chi-square goodness-of-fit test: do the observed counts of draw outcomes
// fit the counts that their probabilities lead to expect? Outcomes too rare
// for a cell of the test are also tested exactly, by the tail of their
// count.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_GOODNESS_OF_FIT_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_GOODNESS_OF_FIT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lottery_verifier {

// Cells expecting fewer outcomes than this are pooled into one; every cell
// of a chi-square test expects at least this many.
inline constexpr double kMinExpectedPerCell = 5;

// The outcome of the test.
struct ChiSquareTest {
  double Chi2 = 0;           // sum of (observed - expected)^2 / expected
  int DegreesOfFreedom = 0;  // cells - 1
  // The chance of a Chi2 at least this large when the counts do fit: the
  // upper tail of the chi-squared distribution with DegreesOfFreedom.
  double P = 1;
};

// The cells that expect fewer than kMinExpectedPerCell, pooled, when even
// together they expect fewer (and expect or observe something) and some
// other cell expects at least that: too rare for a cell of a chi-square
// test, and not every draw.
struct RareCells {
  std::uint64_t Observed = 0;
  double Expected = 0;
};

// The test of chiSquareGoodnessOfFit taken one cell at a time, in order:
// the same result, holding only the sums. Not for use by several threads.
class ChiSquareAccumulator {
 public:
  // Adds the cell observed `observed` times and expecting `expected`.
  // Requires: expected is finite and >= 0.
  void Add(std::uint64_t observed, double expected);

  // Returns the test of the cells added (see chiSquareGoodnessOfFit).
  std::optional<ChiSquareTest> Finish() const;

  // Returns the pooled cells when they are rare (see RareCells): Finish
  // merged them into another cell, or ran no test; nothing otherwise.
  std::optional<RareCells> Rare() const;

 private:
  double chi2_ = 0;        // of the cells kept apart
  std::size_t cells_ = 0;  // kept apart
  // The cell kept apart that expects least (the first of equals), its term
  // of chi2_, and the sum of the other cells' terms.
  double leastObserved_ = 0;
  double leastExpected_ = 0;
  double leastTerm_ = 0;
  double chi2OfOthers_ = 0;
  // The cells expecting too few.
  std::uint64_t poolCount_ = 0;
  double poolObserved_ = 0;
  double poolExpected_ = 0;
};

// Tests observed[i] against expected[i] cell by cell. The cells expecting
// fewer than kMinExpectedPerCell are pooled into one cell (their observed
// and expected counts summed). When that cell too expects fewer (the cells
// are rare, see RareCells), it is merged into the other cell expecting
// least, so that every cell of the test expects at least
// kMinExpectedPerCell; a cell expecting nothing and observing nothing is
// left out. Returns nothing when fewer than two cells remain.
// Requires: observed.size() == expected.size(); every expected count is
// finite and >= 0.
std::optional<ChiSquareTest> chiSquareGoodnessOfFit(
    std::span<const std::uint64_t> observed, std::span<const double> expected);

// The exact test of rare cells: their count X against its law, upper tail.
struct RareTest {
  std::uint64_t Observed = 0;
  double Expected = 0;  // E[X]
  double P = 1;         // P(X >= Observed)
  // The smallest P any count could give: P(X = its largest value); 0 when
  // that is below the smallest double, or when no count is possible (the
  // cells expect nothing).
  double MinP = 0;
};

// Tests the rare cells of `draws` independent draws exactly: X is
// Binomial(draws, rare.Expected / draws).
// Requires: 0 <= rare.Expected <= draws; rare.Observed <= draws.
RareTest rareBinomialTest(std::uint64_t draws, const RareCells& rare);

// Returns the upper tail of the chi-squared distribution: the chance that a
// variable with `degreesOfFreedom` exceeds `chi2`.
// Requires: degreesOfFreedom >= 1, chi2 >= 0 (an infinite chi2 gives 0).
double chiSquaredUpperTail(double chi2, int degreesOfFreedom);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_GOODNESS_OF_FIT_H_

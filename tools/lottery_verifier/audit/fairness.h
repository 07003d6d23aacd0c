// A chi-square goodness-of-fit test: do the observed counts of draw outcomes
// fit the counts that their probabilities lead to expect?

#ifndef LOTTERY_VERIFIER_AUDIT_FAIRNESS_H_
#define LOTTERY_VERIFIER_AUDIT_FAIRNESS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lottery_verifier {

// Cells expecting fewer outcomes than this are pooled into one.
inline constexpr double kMinExpectedPerCell = 5;

// The outcome of the test.
struct ChiSquareTest {
  double Chi2 = 0;           // sum of (observed - expected)^2 / expected
  int DegreesOfFreedom = 0;  // cells - 1
  // The chance of a Chi2 at least this large when the counts do fit: the
  // upper tail of the chi-squared distribution with DegreesOfFreedom.
  double P = 1;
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

 private:
  double chi2_ = 0;          // of the cells kept apart
  std::size_t cells_ = 0;    // kept apart
  double poolObserved_ = 0;  // of the cells expecting too few
  double poolExpected_ = 0;
};

// Tests observed[i] against expected[i] cell by cell. The cells expecting
// fewer than kMinExpectedPerCell are pooled into one cell (their observed
// and expected counts summed), which stays a cell even when it too expects
// fewer; a cell expecting nothing and observing nothing is left out, and
// one expecting nothing but observing something gives an infinite Chi2 and
// P = 0. Returns nothing when fewer than two cells remain.
// Requires: observed.size() == expected.size(); every expected count is
// finite and >= 0.
std::optional<ChiSquareTest> chiSquareGoodnessOfFit(
    std::span<const std::uint64_t> observed, std::span<const double> expected);

// Returns the upper tail of the chi-squared distribution: the chance that a
// variable with `degreesOfFreedom` exceeds `chi2`.
// Requires: degreesOfFreedom >= 1, chi2 >= 0 (an infinite chi2 gives 0).
double chiSquaredUpperTail(double chi2, int degreesOfFreedom);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_FAIRNESS_H_

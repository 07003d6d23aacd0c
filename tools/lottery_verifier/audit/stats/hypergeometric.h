// The hypergeometric law: how many marked items a sample taken without
// replacement holds. Probabilities for populations up to 2^52 items, with
// small tails to a small relative error.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_HYPERGEOMETRIC_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_HYPERGEOMETRIC_H_

#include <compare>
#include <cstdint>

namespace lottery_verifier {

// Draws items taken without replacement from Population items, Successes of
// them marked. Ordered by (Population, Successes, Draws).
struct Hypergeometric {
  std::uint64_t Population = 0;
  std::uint64_t Successes = 0;
  std::uint64_t Draws = 0;

  auto operator<=>(const Hypergeometric&) const = default;
};

// Populations larger than this are not supported: past 2^52, a double no
// longer holds half a count, which the binomial laws below need.
inline constexpr std::uint64_t kMaxHypergeometricPopulation = std::uint64_t{1}
                                                              << 52;

// Returns whether `law` is one the functions below take: Successes and
// Draws at most Population, Population at most
// kMaxHypergeometricPopulation.
bool isValidHypergeometric(const Hypergeometric& law);

// The smallest and the largest number of marked items the sample can hold.
// Requires: isValidHypergeometric(law).
std::uint64_t hypergeometricMinimum(const Hypergeometric& law);
std::uint64_t hypergeometricMaximum(const Hypergeometric& law);

// Returns P(X = k), 0 outside [minimum, maximum], to a relative error of a
// few units in the last place. Values below about 1e-290 may come out as 0.
// Requires: isValidHypergeometric(law).
double hypergeometricPmf(const Hypergeometric& law, std::uint64_t k);

// Return P(X >= x) and P(X <= x). A tail beyond the mode is the sum of its
// probabilities, accurate relative to its own size however small; a tail
// holding the mode is 1 minus the sum of the other side, so not small
// itself. The sums stop where further terms no longer change them: the
// work is a few dozen standard deviations' worth of terms at most.
// Requires: isValidHypergeometric(law).
double hypergeometricUpperTail(const Hypergeometric& law, std::uint64_t x);
double hypergeometricLowerTail(const Hypergeometric& law, std::uint64_t x);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_HYPERGEOMETRIC_H_

// Holm's adjustment of a family of p-values, so that the chance of any
// false finding in the whole family stays at most the level it is tested at,
// and Tarone's refinement of it for discrete tests.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_HOLM_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_HOLM_H_

#include <cstddef>
#include <span>
#include <vector>

namespace lottery_verifier {

// Returns the adjusted p-values, in the order of `p`: with the m values
// sorted ascending (equal values in input order), the k-th smallest
// (k from 1) becomes the largest of (m - j + 1) times the j-th smallest
// for j <= k, capped at 1. Equal p-values get equal adjusted values; an
// adjusted value below alpha is a finding at family-wise error rate alpha.
// A family of `family` p-values may be given by the p.size() below 1 and
// no others: the rest are 1 (their adjusted values, 1, are not returned).
// Requires: every p-value in [0, 1]; family >= p.size().
std::vector<double> holmAdjust(std::span<const double> p);
std::vector<double> holmAdjust(std::span<const double> p, std::size_t family);

// What taroneHolmAdjust gives.
struct TaroneHolm {
  // The adjusted p-values, in the order of the tests: below alpha for the
  // tests found at family-wise error rate alpha, at least alpha for the
  // others, at most 1.
  std::vector<double> Adjusted;
  // The tests left out at the first step as unable to reach the level:
  // those whose smallest attainable p-value times K (see below) is not
  // below alpha.
  std::size_t LeftOut = 0;
};

// Tarone's refinement of Holm's step-down method, for tests whose p-values
// take discrete values: test i can give no p-value below minP[i] (0 for a
// test of a continuous law). A test that cannot reach the level it would be
// tested at is left out of the family, so that adding such tests, however
// many, changes no finding; the chance of any false finding stays at most
// alpha, and every finding of holmAdjust is found.
//
// With P = max(p[i], minP[i]), the tests not yet found R and, for k >= 1,
// c(k) the tests of R with k minP < alpha: each step takes K, the least k
// with c(k) <= k, and of the c(K) tests of R counted, the one of least P
// (the first in input order on a tie). Its adjusted value is the largest of
// min(1, K P) and the values of the steps before; it is found when that is
// below alpha, and then leaves R. The steps end when a value reaches 1:
// the rest, and tests never counted, get 1. When every test is counted at
// every step (every K is the number of tests left), the values are
// holmAdjust's.
// Requires: p.size() == minP.size(); every p and minP in [0, 1];
// 0 <= alpha <= 1.
TaroneHolm taroneHolmAdjust(std::span<const double> p,
                            std::span<const double> minP, double alpha);
// The same for the family of `p` followed by certainMinP.size() tests of
// p-value 1 whose smallest attainable p-values are `certainMinP` (those
// tests' adjusted values, 1, are not returned): a family of many tests that
// found nothing takes 8 bytes a test of them.
TaroneHolm taroneHolmAdjust(std::span<const double> p,
                            std::span<const double> minP,
                            std::span<const double> certainMinP, double alpha);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_HOLM_H_

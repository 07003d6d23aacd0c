// The law of a count of top outcomes: an independent sum of binomial and
// hypergeometric parts, with its tails, for tests on how many top outcomes
// a user, a list or a pool had.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_TOP_LAW_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_TOP_LAW_H_

#include <cstdint>
#include <vector>

#include "tools/lottery_verifier/audit/stats/hypergeometric.h"

namespace lottery_verifier {

// X = the sum of the parts added, independent of each other. The law is
// kept as its parts in a canonical order, so the same parts added in any
// order, or in several laws merged, give an equal law and bitwise equal
// results. Parts that are certain (p = 1, all items marked, every item
// drawn) become a constant; parts that are certain to add 0 are dropped.
//
// Tails are computed, by the first method that applies:
//  - one part: Boost.Math's binomial cdf (with the complement for the
//    upper tail), or hypergeometricUpperTail / hypergeometricLowerTail:
//    small tails to a small relative error;
//  - several parts, x - constant <= kMaxExactCount and the convolution work
//    (the sum over parts of (x + 1) times the part's number of values up
//    to x + 1, times 2 log2(m) for m copies of a hypergeometric part) at
//    most kMaxConvolutionWork: the parts' probabilities up to x convolved
//    exactly; every tail is a sum of positive terms, so tails as small as
//    1e-300 keep a small relative error;
//  - otherwise the normal law with X's exact mean and variance and a
//    continuity correction. Its absolute error is of the order of 1 over
//    the standard deviation sd (Berry-Esseen), small when sd is large as
//    it is for most laws this far out. A small tail z standard deviations
//    out is off by a factor of about
//    exp(skewness z^3 / 6), skewness about 1 / sd for counts of rare
//    outcomes: some 25% at z = 5 for a mean of 10^4; the upper tail of
//    such a count comes out too small, the lower tail too large.
//
// Const members may be called from several threads at once.
class TopLaw {
 public:
  // Beyond these the tails come from the normal approximation.
  static constexpr std::uint64_t kMaxExactCount = 10000;
  static constexpr double kMaxConvolutionWork = 1e8;

  // Adds Binomial(trials, p). Parts with bitwise equal p become one.
  // Requires: 0 <= p <= 1; the law's trials in all stay below 2^53.
  void AddBinomial(std::uint64_t trials, double p);

  // Adds `times` independent copies of Hypergeometric(population,
  // successes, draws): marked items among `draws` taken without
  // replacement from `population` items, `successes` of them marked.
  // Copies of equal (population, successes, draws) become one part.
  // Requires: successes and draws at most population; population at most
  // kMaxHypergeometricPopulation; the law's largest value below 2^53.
  void AddHypergeometric(std::uint64_t population, std::uint64_t successes,
                         std::uint64_t draws, std::uint64_t times = 1);

  // Adds every part of `other`: the law of the sum of both counts.
  void Merge(const TopLaw& other);

  // Returns E[X].
  double Mean() const;

  // Returns P(X >= x) (1 for x = 0) and P(X <= x), in [0, 1].
  double UpperTail(std::uint64_t x) const;
  double LowerTail(std::uint64_t x) const;

  // Return P(X = the largest value X takes) and P(X = the smallest): the
  // least p-values UpperTail and LowerTail can give. Products of the
  // parts' probabilities; values below about 1e-290 may come out as 0.
  double LeastUpperTail() const;
  double LeastLowerTail() const;

  // Equal when the laws' parts are, whatever order they were added in.
  bool operator==(const TopLaw& other) const;

 private:
  struct BinomialPart {
    double P = 0;  // in (0, 1)
    std::uint64_t Trials = 0;
    bool operator==(const BinomialPart&) const = default;
  };
  struct HypergeometricPart {
    Hypergeometric Law;  // neither certain nor always 0
    std::uint64_t Times = 0;
    bool operator==(const HypergeometricPart&) const = default;
  };
  struct Tails {
    double Upper = 1;  // P(R >= y)
    double Lower = 1;  // P(R <= y)
  };

  void addBinomialPart(BinomialPart part);
  void addHypergeometricPart(HypergeometricPart part);
  // Puts the parts in canonical order, equal parts made one; when they are
  // out of order and grown to twice their count after the last call, so
  // that adding parts in any order costs O(log n) each.
  void compact(bool always);
  // This law, its parts in canonical order.
  TopLaw canonical() const;
  std::uint64_t randomMaximum() const;
  double randomMean() const;
  double randomVariance() const;
  double convolutionWork(std::uint64_t y) const;
  Tails randomTails(std::uint64_t y) const;
  Tails onePartTails(std::uint64_t y) const;
  Tails convolvedTails(std::uint64_t y) const;
  Tails normalTails(std::uint64_t y) const;

  // X = constant_ + R, R the sum of the parts below. The parts are kept
  // as added when that is in order (equal ones made one); otherwise
  // ordered_ is false until compact() sorts them, and the const members
  // work on canonical(). The private members below require ordered_.
  std::uint64_t constant_ = 0;
  std::vector<BinomialPart> binomials_;  // by the bits of P, distinct
  std::vector<HypergeometricPart> hypergeometrics_;  // by Law, distinct
  bool ordered_ = true;
  std::size_t compactSize_ = 0;  // parts after the last compact()
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_TOP_LAW_H_

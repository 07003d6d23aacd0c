/*
 * Splits a count into a certain constant and a random sum of binomial and hypergeometric parts,
 * and computes the tails of that sum. Adding a part merges it with the last one if equal, else
 * appends it; compact() sorts and joins the parts once they are out of order and numerous enough.
 * The tail queries take off the constant, switch to a sorted copy if needed, and hand the rest to
 * randomTails, which picks a direct cdf, a truncated convolution or the normal law.
 */
#include "tools/lottery_verifier/audit/stats/top_law.h"

#include <algorithm>
#include <bit>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cassert>
#include <cmath>
#include <optional>
#include <utility>

#include "tools/lottery_verifier/audit/stats/no_throw_policy.h"

namespace lottery_verifier {
namespace {

using BinomialLaw = boost::math::binomial_distribution<double, NoThrowPolicy>;

// The law of a count S known up to `last`: Pmf[t] = P(S = t) and
// Upper[t] = P(S >= t) for t = 0..last, Maximum the largest value S takes.
struct Truncated {
  std::vector<double> Pmf;
  std::vector<double> Upper;
  // Not cut at `last`: it may be larger, and then Upper[last] holds probability that Pmf does not
  // show.
  std::uint64_t Maximum = 0;
};

// The truncated law of one part from its probabilities pmf(k) and its
// upper tail at `last`; the other upper tails are sums of those.
template <typename Pmf>
Truncated truncatedPart(std::uint64_t last, std::uint64_t maximum, Pmf pmf,
                        double upperAtLast) {
  Truncated law{std::vector<double>(last + 1), std::vector<double>(last + 1),
                maximum};
  // Entries above `maximum` keep their initial 0, so pmf is not asked for values the part cannot
  // take.
  const std::uint64_t top = std::min(last, maximum);
  for (std::uint64_t k = 0; k <= top; ++k) law.Pmf[k] = pmf(k);
  // The probabilities stop at `last`, so the mass beyond it has to come from the caller's tail.
  law.Upper[last] = upperAtLast;
  // Runs t from last - 1 down to 1: for last = 3 it fills Upper[2], then Upper[1]. For last = 0 or
  // 1 it does nothing.
  for (std::uint64_t t = last; t-- > 1;) {
    law.Upper[t] = law.Pmf[t] + law.Upper[t + 1];
  }
  // Exact rather than a rounded sum; with last = 0 it also replaces upperAtLast.
  law.Upper[0] = 1;
  return law;
}

// The law of A + B, A and B independent, up to the same `last`. Every
// value is a sum of products of probabilities: no cancellation.
Truncated convolve(const Truncated& a, const Truncated& b) {
  const std::uint64_t last = a.Pmf.size() - 1;
  Truncated sum{std::vector<double>(last + 1), std::vector<double>(last + 1),
                a.Maximum + b.Maximum};
  const std::uint64_t aTop = std::min(a.Maximum, last);
  const std::uint64_t bTop = std::min(b.Maximum, last);
  for (std::uint64_t t = 0; t <= last; ++t) {
    // Only j >= t - bTop has P(B = t - j) or P(B >= t - j) non-zero.
    const std::uint64_t first = t > bTop ? t - bTop : 0;
    double pmf = 0;
    for (std::uint64_t j = first; j <= std::min(t, aTop); ++j) {
      pmf += a.Pmf[j] * b.Pmf[t - j];
    }
    // P(A + B >= t) = P(A >= t) + sum over j < t of P(A = j) P(B >= t - j).
    double upper = a.Upper[t];
    for (std::uint64_t j = first; j < t && j <= aTop; ++j) {
      upper += a.Pmf[j] * b.Upper[t - j];
    }
    sum.Pmf[t] = pmf;
    sum.Upper[t] = t == 0 ? 1 : upper;
  }
  return sum;
}

// The law of `times` independent copies of `base` added, by squaring.
// Requires: times >= 1.
Truncated power(Truncated base, std::uint64_t times) {
  assert(times >= 1);
  // Empty stands for "no copy taken yet", which saves convolving with a law that is certainly 0.
  // For times = 5, binary 101, the result takes base, base is squared twice, and the result is
  // convolved with the fourth power.
  std::optional<Truncated> result;
  for (;;) {
    if (times & 1) result = result ? convolve(*result, base) : base;
    times >>= 1;
    // Leaving before the squaring saves one convolution whose result would not be used.
    if (times == 0) return std::move(*result);
    base = convolve(base, base);
  }
}

double binomialUpperTail(std::uint64_t trials, double p, std::uint64_t x) {
  // Also keeps x - 1 below from wrapping around. The complement at x - 1 is P(X > x - 1), which is
  // P(X >= x).
  if (x == 0) return 1;
  if (x > trials) return 0;
  const BinomialLaw law(static_cast<double>(trials), p);
  return boost::math::cdf(
      boost::math::complement(law, static_cast<double>(x - 1)));
}

double binomialLowerTail(std::uint64_t trials, double p, std::uint64_t x) {
  if (x >= trials) return 1;
  const BinomialLaw law(static_cast<double>(trials), p);
  return boost::math::cdf(law, static_cast<double>(x));
}

// The parts' order: by the bits of P, which for P in (0, 1) is by P.
std::uint64_t orderKey(double p) { return std::bit_cast<std::uint64_t>(p); }

}  // namespace

// The sum is at its largest only when every part is, and the parts are independent, so the
// probabilities multiply. The constant contributes a factor of 1, and a law without parts gives 1.
double TopLaw::LeastUpperTail() const {
  double product = 1;
  for (const BinomialPart& part : binomials_) {
    const BinomialLaw law(static_cast<double>(part.Trials), part.P);
    product *= boost::math::pdf(law, static_cast<double>(part.Trials));
  }
  for (const HypergeometricPart& part : hypergeometrics_) {
    const double pmf =
        hypergeometricPmf(part.Law, hypergeometricMaximum(part.Law));
    product *= std::pow(pmf, static_cast<double>(part.Times));
  }
  return product;
}

double TopLaw::LeastLowerTail() const {
  double product = 1;
  for (const BinomialPart& part : binomials_) {
    const BinomialLaw law(static_cast<double>(part.Trials), part.P);
    product *= boost::math::pdf(law, 0.0);
  }
  // The smallest value of a hypergeometric part can be above 0: 5 draws from 6 items, 3 of them
  // marked, take at least 2 marked ones.
  for (const HypergeometricPart& part : hypergeometrics_) {
    const double pmf =
        hypergeometricPmf(part.Law, hypergeometricMinimum(part.Law));
    product *= std::pow(pmf, static_cast<double>(part.Times));
  }
  return product;
}

void TopLaw::AddBinomial(std::uint64_t trials, double p) {
  assert(p >= 0 && p <= 1);
  if (trials == 0 || p == 0) return;
  // Certain successes move to the constant, so stored parts have P strictly between 0 and 1, as
  // orderKey and the variance expect.
  if (p == 1) {
    constant_ += trials;
    return;
  }
  addBinomialPart({p, trials});
}

void TopLaw::AddHypergeometric(std::uint64_t population,
                               std::uint64_t successes, std::uint64_t draws,
                               std::uint64_t times) {
  const Hypergeometric law{population, successes, draws};
  assert(isValidHypergeometric(law));
  if (times == 0) return;
  const std::uint64_t low = hypergeometricMinimum(law);
  // Equal ends mean a single possible value. With all 10 of 10 items marked and 4 draws, each copy
  // adds exactly 4 to the constant.
  if (low == hypergeometricMaximum(law)) {
    constant_ += low * times;
    return;
  }
  addHypergeometricPart({law, times});
}

void TopLaw::Merge(const TopLaw& other) {
  // Adding to the vectors while looping over them would invalidate the loop's iterators, so
  // merging a law into itself goes through a copy.
  if (&other == this) {
    const TopLaw copy = other;
    Merge(copy);
    return;
  }
  constant_ += other.constant_;
  for (const BinomialPart& part : other.binomials_) addBinomialPart(part);
  for (const HypergeometricPart& part : other.hypergeometrics_) {
    addHypergeometricPart(part);
  }
}

void TopLaw::addBinomialPart(BinomialPart part) {
  if (!binomials_.empty()) {
    const std::uint64_t last = orderKey(binomials_.back().P);
    // Only the last part is compared. A repeat of an earlier part is appended and clears ordered_,
    // and compact() joins the two later.
    if (orderKey(part.P) == last) {
      binomials_.back().Trials += part.Trials;
      return;
    }
    ordered_ = ordered_ && orderKey(part.P) > last;
  }
  binomials_.push_back(part);
  compact(false);
}

void TopLaw::addHypergeometricPart(HypergeometricPart part) {
  if (!hypergeometrics_.empty()) {
    const Hypergeometric& last = hypergeometrics_.back().Law;
    if (part.Law == last) {
      hypergeometrics_.back().Times += part.Times;
      return;
    }
    ordered_ = ordered_ && last < part.Law;
  }
  hypergeometrics_.push_back(part);
  compact(false);
}

void TopLaw::compact(bool always) {
  const std::size_t parts = binomials_.size() + hypergeometrics_.size();
  // After a call that left 100 parts, the next sort waits until there are 264. The 64 spares short
  // lists from frequent sorting.
  if (ordered_ || (!always && parts < 2 * compactSize_ + 64)) return;
  std::sort(binomials_.begin(), binomials_.end(),
            [](const BinomialPart& a, const BinomialPart& b) {
              return orderKey(a.P) < orderKey(b.P);
            });
  // Joins neighbours in place: `kept` does not pass the part being read, so no unread part is
  // overwritten.
  std::size_t kept = 0;
  for (const BinomialPart& part : binomials_) {
    if (kept != 0 && orderKey(binomials_[kept - 1].P) == orderKey(part.P)) {
      binomials_[kept - 1].Trials += part.Trials;
    } else {
      binomials_[kept++] = part;
    }
  }
  binomials_.resize(kept);
  std::sort(hypergeometrics_.begin(), hypergeometrics_.end(),
            [](const HypergeometricPart& a, const HypergeometricPart& b) {
              return a.Law < b.Law;
            });
  kept = 0;
  for (const HypergeometricPart& part : hypergeometrics_) {
    if (kept != 0 && hypergeometrics_[kept - 1].Law == part.Law) {
      hypergeometrics_[kept - 1].Times += part.Times;
    } else {
      hypergeometrics_[kept++] = part;
    }
  }
  hypergeometrics_.resize(kept);
  ordered_ = true;
  compactSize_ = binomials_.size() + hypergeometrics_.size();
}

// Sorting a copy leaves this law unchanged, so const members can run at the same time. While the
// parts are out of order, each such call pays for a copy and a sort.
TopLaw TopLaw::canonical() const {
  TopLaw law = *this;
  law.compact(true);
  return law;
}

bool TopLaw::operator==(const TopLaw& other) const {
  // Recurs at most once, since canonical() returns laws with ordered_ set. How the parts were
  // compacted is bookkeeping and is not compared.
  if (!ordered_ || !other.ordered_) return canonical() == other.canonical();
  return constant_ == other.constant_ && binomials_ == other.binomials_ &&
         hypergeometrics_ == other.hypergeometrics_;
}

double TopLaw::Mean() const {
  if (!ordered_) return canonical().Mean();
  return static_cast<double>(constant_) + randomMean();
}

double TopLaw::UpperTail(std::uint64_t x) const {
  // The constant alone reaches x. Past this test x - constant_ cannot wrap: with a constant of 3,
  // x = 5 asks the random parts for at least 2.
  if (x <= constant_) return 1;
  if (!ordered_) return canonical().UpperTail(x);
  return randomTails(x - constant_).Upper;
}

double TopLaw::LowerTail(std::uint64_t x) const {
  // Strict, unlike UpperTail: at x = constant_ the random parts may still add something, so P(R <=
  // 0) has to be computed.
  if (x < constant_) return 0;
  if (!ordered_) return canonical().LowerTail(x);
  return randomTails(x - constant_).Lower;
}

std::uint64_t TopLaw::randomMaximum() const {
  std::uint64_t maximum = 0;
  for (const BinomialPart& part : binomials_) maximum += part.Trials;
  for (const HypergeometricPart& part : hypergeometrics_) {
    maximum += part.Times * hypergeometricMaximum(part.Law);
  }
  return maximum;
}

double TopLaw::randomMean() const {
  double mean = 0;
  for (const BinomialPart& part : binomials_) {
    mean += static_cast<double>(part.Trials) * part.P;
  }
  for (const HypergeometricPart& part : hypergeometrics_) {
    const Hypergeometric& law = part.Law;
    mean += static_cast<double>(part.Times) * static_cast<double>(law.Draws) *
            static_cast<double>(law.Successes) /
            static_cast<double>(law.Population);
  }
  return mean;
}

double TopLaw::randomVariance() const {
  double variance = 0;
  for (const BinomialPart& part : binomials_) {
    variance += static_cast<double>(part.Trials) * part.P * (1 - part.P);
  }
  for (const HypergeometricPart& part : hypergeometrics_) {
    const auto all = static_cast<double>(part.Law.Population);
    const auto marked = static_cast<double>(part.Law.Successes);
    const auto drawn = static_cast<double>(part.Law.Draws);
    // The last factor accounts for drawing without replacement. It does not divide by 0, because a
    // population of 1 has a single possible value and was added to the constant. For 5 draws from
    // 10 items, 4 marked, the variance is 5 * 0.4 * 0.6 * 5/9, about 0.67.
    variance += static_cast<double>(part.Times) * drawn * (marked / all) *
                ((all - marked) / all) * ((all - drawn) / (all - 1));
  }
  return variance;
}

// Multiply-adds of convolvedTails(y), an upper bound.
double TopLaw::convolutionWork(std::uint64_t y) const {
  const double length = static_cast<double>(y) + 1;
  double work = 0;
  for (const BinomialPart& part : binomials_) {
    work += length * std::min(length, static_cast<double>(part.Trials) + 1);
  }
  for (const HypergeometricPart& part : hypergeometrics_) {
    const double values =
        static_cast<double>(part.Times) *
            static_cast<double>(hypergeometricMaximum(part.Law)) +
        1;
    // Bounds the convolutions in power(): at most one squaring and one combination per bit. For 5
    // copies this counts 6, while 3 are made.
    const double steps = part.Times == 1 ? 1 : 2.0 * std::bit_width(part.Times);
    work += steps * length * std::min(length, values);
  }
  return work;
}

TopLaw::Tails TopLaw::randomTails(std::uint64_t y) const {
  const std::uint64_t maximum = randomMaximum();
  if (y > maximum) return {0, 1};
  if (maximum == 0) return {1, 1};  // no parts, y = 0
  Tails tails;
  // Several copies of a hypergeometric law have no single cdf to call, so they go on to the
  // convolution even as the only part.
  if (binomials_.size() + hypergeometrics_.size() == 1 &&
      (binomials_.size() == 1 || hypergeometrics_[0].Times == 1)) {
    tails = onePartTails(y);
  } else if (y <= kMaxExactCount && convolutionWork(y) <= kMaxConvolutionWork) {
    tails = convolvedTails(y);
  } else {
    tails = normalTails(y);
  }
  // The ends are certain, but the methods above may miss 1 there; the normal law, for one, leaves
  // some mass below -0.5.
  if (y == 0) tails.Upper = 1;
  if (y == maximum) tails.Lower = 1;
  return tails;
}

TopLaw::Tails TopLaw::onePartTails(std::uint64_t y) const {
  if (!binomials_.empty()) {
    const BinomialPart& part = binomials_[0];
    return {binomialUpperTail(part.Trials, part.P, y),
            binomialLowerTail(part.Trials, part.P, y)};
  }
  const Hypergeometric& law = hypergeometrics_[0].Law;
  return {hypergeometricUpperTail(law, y), hypergeometricLowerTail(law, y)};
}

// Cutting each part at y loses nothing below y, because parts are not negative: a sum of at most y
// has no part above y. Larger values enter through the upper tails.
TopLaw::Tails TopLaw::convolvedTails(std::uint64_t y) const {
  std::optional<Truncated> sum;
  const auto add = [&](const Truncated& part) {
    sum = sum ? convolve(*sum, part) : part;
  };
  for (const BinomialPart& part : binomials_) {
    const BinomialLaw law(static_cast<double>(part.Trials), part.P);
    add(truncatedPart(
        y, part.Trials,
        [&](std::uint64_t k) {
          return boost::math::pdf(law, static_cast<double>(k));
        },
        binomialUpperTail(part.Trials, part.P, y)));
  }
  for (const HypergeometricPart& part : hypergeometrics_) {
    const Hypergeometric& law = part.Law;
    add(power(truncatedPart(
                  y, hypergeometricMaximum(law),
                  [&](std::uint64_t k) { return hypergeometricPmf(law, k); },
                  hypergeometricUpperTail(law, y)),
              part.Times));
  }
  double lower = 0;
  // Pmf ends at y, so its whole sum is P(R <= y).
  for (const double pmf : sum->Pmf) lower += pmf;
  // Rounding can carry a sum of probabilities slightly over 1.
  return {std::min(1.0, sum->Upper[y]), std::min(1.0, lower)};
}

// The variance is positive here, since randomTails has already answered for a law without parts
// and a stored part is not certain.
TopLaw::Tails TopLaw::normalTails(std::uint64_t y) const {
  const boost::math::normal_distribution<double, NoThrowPolicy> law(
      randomMean(), std::sqrt(randomVariance()));
  const auto at = static_cast<double>(y);
  // Both tails include y itself, so each boundary moves half a step outward: for y = 7 the upper
  // tail starts at 6.5 and the lower one ends at 7.5.
  return {boost::math::cdf(boost::math::complement(law, at - 0.5)),
          boost::math::cdf(law, at + 0.5)};
}

}  // namespace lottery_verifier

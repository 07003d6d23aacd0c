#include "tools/lottery_verifier/audit/stats/top_law.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace lottery_verifier {
namespace {

// One part of a law: a binomial when population is 0.
struct Part {
  std::uint64_t trials = 0;
  double p = 0;
  std::uint64_t population = 0, successes = 0, draws = 0, times = 0;
};

Part binomial(std::uint64_t trials, double p) { return {trials, p}; }

Part hypergeometric(std::uint64_t population, std::uint64_t successes,
                    std::uint64_t draws, std::uint64_t times = 1) {
  return {0, 0, population, successes, draws, times};
}

void add(TopLaw& law, const Part& part) {
  if (part.population == 0) {
    law.AddBinomial(part.trials, part.p);
  } else {
    law.AddHypergeometric(part.population, part.successes, part.draws,
                          part.times);
  }
}

TopLaw lawOf(const std::vector<Part>& parts) {
  TopLaw law;
  for (const Part& part : parts) add(law, part);
  return law;
}

double relativeError(double got, double want) {
  return want == 0 ? std::abs(got) : std::abs(got - want) / want;
}

// Known answers are exact rationals rounded to double, from Python's
// fractions: each part's full pmf (binomial: comb(n, k) * p**k *
// (1 - p)**(n - k) with p = Fraction(the double p); hypergeometric:
// Fraction(comb(K, k) * comb(N - K, n - k), comb(N, n))), the parts' pmfs
// convolved in full, then upper(x) = sum(pmf[x:]), lower(x) =
// sum(pmf[:x + 1]), mean = sum(k * pmf[k]).
TEST(TopLaw, KnownValues) {
  using Tails = std::vector<std::pair<std::uint64_t, double>>;
  struct Case {
    std::string name;
    std::vector<Part> parts;
    Tails upper, lower;
    double mean;
  };
  const Case cases[] = {
      {"one binomial",
       {binomial(1000, 0.001)},
       {{0, 1},
        {1, 0.6323045752290359},
        {5, 0.0036368780295217905},
        {12, 7.86587302397543e-10},
        {1001, 0}},
       {{0, 0.36769542477096406}, {3, 0.9810731665496396}, {1000, 1}},
       1},
      {"one binomial, tiny tails",
       {binomial(20, 1e-4)},
       {{5, 1.548463162359223e-16}, {6, 3.871351444429658e-20}},
       {},
       0.002},
      {"one hypergeometric",
       {hypergeometric(1000, 10, 100)},
       {{6, 0.00013054338160678328}, {9, 6.565133528120786e-09}},
       {{0, 0.34692771479200596}, {2, 0.9307628505722146}},
       1},
      {"one hypergeometric, lower tail",
       {hypergeometric(10000, 50, 5000)},
       {{35, 0.003234105234344485}},
       {{10, 1.1410578424913633e-05}, {25, 0.5562784517176584}},
       25},
      {"two binomials and a hypergeometric",
       {binomial(200, 0.01), binomial(300, 0.005), hypergeometric(500, 5, 40)},
       {{0, 1},
        {1, 0.9804051373680417},
        {4, 0.5481804913097746},
        {10, 0.006430785978542092},
        {20, 4.177121670209291e-09}},
       {{0, 0.019594862631958258},
        {2, 0.25075413013918046},
        {3, 0.4518195086902253}},
       3.9},
      {"copies of a hypergeometric",
       {binomial(50, 0.02), hypergeometric(100, 2, 10, 37)},
       {{1, 0.9998563833872125},
        {6, 0.856340654816269},
        {15, 0.01901735025323727}},
       {{0, 0.00014361661278750686},
        {1, 0.00148427983374128},
        {3, 0.026434950642042546}},
       8.4},
      {"tiny tails of a mixture",
       {binomial(20, 1e-4), binomial(10, 3e-4), hypergeometric(1000000, 2, 50)},
       {{1, 0.00508756691563819},
        {6, 1.2416290147017612e-17},
        {7, 6.851836700334304e-21},
        {8, 3.144667126535061e-24}},
       {{0, 0.9949124330843618}, {1, 0.9999875862596879}},
       0.0051},
      {"tiny tails of copies",
       {hypergeometric(1000, 3, 20, 5), binomial(30, 1e-3)},
       {{6, 5.497694187879036e-07},
        {8, 4.3672851953871717e-10},
        {10, 1.5464370848777804e-13}},
       {{0, 0.7165105850368362}},
       0.33},
      // 7 + 4 + 3 certain; Binomial(100, 0.01) left.
      {"certain parts",
       {binomial(7, 1), binomial(100, 0.01), hypergeometric(10, 10, 4),
        hypergeometric(10, 3, 10)},
       {{0, 1}, {14, 1}, {15, 0.6339676587267705}, {115, 0}},
       {{13, 0}, {14, 0.3660323412732295}, {114, 1}},
       15},
      {"parts that always add 0",
       {binomial(0, 0.5), binomial(10, 0), hypergeometric(10, 0, 5),
        hypergeometric(10, 3, 0), hypergeometric(10, 3, 4, 0)},
       {{0, 1}, {1, 0}},
       {{0, 1}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopLaw law = lawOf(c.parts);
    EXPECT_LT(relativeError(law.Mean(), c.mean), 1e-14);
    for (const auto& [x, want] : c.upper) {
      SCOPED_TRACE("upper " + std::to_string(x));
      EXPECT_LT(relativeError(law.UpperTail(x), want), 1e-12);
    }
    for (const auto& [x, want] : c.lower) {
      SCOPED_TRACE("lower " + std::to_string(x));
      EXPECT_LT(relativeError(law.LowerTail(x), want), 1e-12);
    }
  }
}

// Past kMaxExactCount the tails are the normal law's. The two p differ by
// 2^-53, so the sum is Binomial(40000, 1/2) to within 1e-11; its tails,
// sum(comb(40000, k) for k in range) / 2**40000 with Python's integers:
// The least p-values of a law: P(X = its largest value) and P(X = its
// smallest). Known answers from Python's fractions: products of the parts'
// probabilities at their ends, p**n and (1 - p)**n for Binomial(n, p),
// Fraction(comb(K, k) * comb(N - K, n - k), comb(N, n)) for a
// hypergeometric part at k = min(n, K) and k = max(0, n - (N - K)).
TEST(TopLaw, LeastTails) {
  struct Case {
    std::vector<Part> parts;
    double upper, lower;
  };
  const Case cases[] = {
      {{}, 1, 1},
      {{binomial(10, 0.3)}, 5.9049e-06, 0.0282475249},
      {{hypergeometric(100, 3, 5)}, 6.184291898577613e-05, 0.8559987631416203},
      // Population 20, 15 marked, 10 drawn: from 5 to 10 marked.
      {{binomial(10, 0.3), hypergeometric(100, 3, 5, 2),
        hypergeometric(20, 15, 10)},
       3.670703352489943e-16,
       0.00033642127740776413},
      // Certain parts move both ends together: no chance lost.
      {{binomial(4, 1), hypergeometric(20, 20, 3), binomial(10, 0.3)},
       5.9049e-06,
       0.0282475249},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts.size());
    const TopLaw law = lawOf(c.parts);
    EXPECT_LT(relativeError(law.LeastUpperTail(), c.upper), 1e-13);
    EXPECT_LT(relativeError(law.LeastLowerTail(), c.lower), 1e-13);
  }
  // The tails at the ends, from the exact convolution, agree.
  const TopLaw law = lawOf(cases[3].parts);
  EXPECT_LT(relativeError(law.UpperTail(10 + 6 + 10), cases[3].upper), 1e-12);
  EXPECT_LT(relativeError(law.LowerTail(5), cases[3].lower), 1e-12);
}

TEST(TopLaw, NormalApproximationBeyondExactLimits) {
  struct Case {
    std::uint64_t x;
    double upper, lower;
  };
  const Case cases[] = {
      {19800, 0.9775191507974877, 0.02302076449191236},
      {19900, 0.8425515801068836, 0.15986813722026588},
      {20000, 0.5019946989350998, 0.5019946989350998},
      {20100, 0.15986813722026588, 0.8425515801068836},
      {20200, 0.02302076449191236, 0.9775191507974877},
  };
  const TopLaw law =
      lawOf({binomial(20000, 0.5), binomial(20000, std::nextafter(0.5, 1.0))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(law.UpperTail(c.x), c.upper, 1e-4);
    EXPECT_NEAR(law.LowerTail(c.x), c.lower, 1e-4);
  }
}

// Bits of everything the law answers, at a few counts.
std::vector<double> answers(const TopLaw& law) {
  std::vector<double> out = {law.Mean()};
  for (std::uint64_t x : {0, 1, 3, 9, 25, 60}) {
    out.push_back(law.UpperTail(x));
    out.push_back(law.LowerTail(x));
  }
  return out;
}

TEST(TopLaw, SamePartsInAnyOrderGiveTheSameBits) {
  std::vector<Part> parts = {
      binomial(200, 0.01),
      binomial(300, 0.005),
      hypergeometric(500, 5, 40),
      binomial(100, 0.01),
      hypergeometric(500, 5, 40, 2),
      hypergeometric(100, 2, 10, 3),
      binomial(4, 1),
      hypergeometric(500, 4, 40),
  };
  const TopLaw reference = lawOf(parts);
  const std::vector<double> want = answers(reference);
  std::mt19937 shuffler(7);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::shuffle(parts.begin(), parts.end(), shuffler);
    const TopLaw law = lawOf(parts);
    EXPECT_EQ(law, reference);
    EXPECT_EQ(answers(law), want);
    // Two halves merged.
    const std::size_t half = static_cast<std::size_t>(round) % parts.size();
    TopLaw front = lawOf({parts.begin(), parts.begin() + half});
    front.Merge(lawOf({parts.begin() + half, parts.end()}));
    EXPECT_EQ(front, reference);
    EXPECT_EQ(answers(front), want);
  }
  // A law merged with itself holds every part twice.
  TopLaw twice = reference;
  twice.Merge(twice);
  TopLaw doubled = reference;
  for (const Part& part : parts) add(doubled, part);
  EXPECT_EQ(twice, doubled);
  EXPECT_EQ(answers(twice), answers(doubled));
  // Equal parts become one part.
  EXPECT_EQ(lawOf({binomial(100, 0.01), binomial(200, 0.01)}),
            lawOf({binomial(300, 0.01)}));
  EXPECT_EQ(lawOf({hypergeometric(50, 2, 5, 2), hypergeometric(50, 2, 5)}),
            lawOf({hypergeometric(50, 2, 5, 3)}));
  // Hundreds of parts (a player of many lists or a pool of many issues),
  // added in reverse order or shuffled, some equal: the law is the one of
  // the parts added in order.
  std::vector<Part> many;
  for (int k = 0; k < 700; ++k) {
    many.push_back(binomial(1 + k % 3, 1.0 / (k % 450 + 3)));
    many.push_back(hypergeometric(1000, 3, 1 + k % 500));
  }
  std::vector<Part> sorted = many;
  std::sort(sorted.begin(), sorted.end(), [](const Part& a, const Part& b) {
    return std::tie(a.population, a.draws, a.p) <
           std::tie(b.population, b.draws, b.p);
  });
  const TopLaw inOrder = lawOf(sorted);
  const std::vector<double> wantMany = answers(inOrder);
  std::vector<Part> reversed(sorted.rbegin(), sorted.rend());
  std::shuffle(many.begin(), many.end(), shuffler);
  for (const std::vector<Part>* order : {&reversed, &many}) {
    const TopLaw law = lawOf(*order);
    EXPECT_EQ(law, inOrder);
    EXPECT_EQ(answers(law), wantMany);
  }
}

}  // namespace
}  // namespace lottery_verifier

// withheld-top: the top outcomes of each list against their exact law
// (binomial for a weight list, a hypergeometric part per issue for a pool
// list), lower tail.

#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/top_law.h"

namespace lottery_verifier {
namespace {

// Makes one test for each list that holds draws. A weight list already carries its totals, so its
// law is a single binomial; a pool's draws are spread over its issues, so its law and totals are
// gathered first and tested afterwards.
void withheldTops(const ScreenCounts& screenCounts, double alpha,
                  ScreenFamily& family) {
  auto add = [&](std::uint64_t order, const std::string* weights,
                 const TopLaw& law, std::uint64_t draws, std::uint64_t tops) {
    ScreenTest made;
    made.Kind = FindingKind::kWithheldTop;
    made.Order = made.Place = order;
    made.Weights = weights;
    made.Count = draws;
    made.Top = tops;
    made.Expected = law.Mean();
    // Small when top outcomes are too few; a surplus gives a p near 1.
    made.P = law.LowerTail(tops);
    made.MinP = law.LeastLowerTail();
    family.Keep(made, alpha);
  };
  for (const WeightScreens& list : screenCounts.WeightLists()) {
    if (list.Draws == 0) continue;
    TopLaw law;
    law.AddBinomial(list.Draws, list.Top.Probability);
    add(list.FirstRecord, list.Text.get(), law, list.Draws, list.Tops);
  }
  // All three are indexed like Pools(), because an issue names its pool by position there.
  std::vector<TopLaw> laws(screenCounts.Pools().size());
  std::vector<std::uint64_t> claims(laws.size()), tops(laws.size());
  for (const IssueScreens& issue : screenCounts.Issues()) {
    const PoolScreens& pool = screenCounts.Pools()[issue.Pool];
    // Each issue is a fresh pool drawn without replacement, so it adds its own part: with 2 top
    // slots in 100 and two issues of 50 claims each, the mean is 1 + 1 = 2.
    laws[issue.Pool].AddHypergeometric(pool.PoolSize, pool.Top.Slots,
                                       issue.Claims);
    claims[issue.Pool] += issue.Claims;
    tops[issue.Pool] += issue.Tops;
  }
  for (std::size_t k = 0; k < laws.size(); ++k) {
    const PoolScreens& pool = screenCounts.Pools()[k];
    // A pool without claims has no draws to test, like an empty weight list above.
    if (claims[k] == 0) continue;
    add(pool.FirstRecord, &pool.Text, laws[k], claims[k], tops[k]);
  }
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  const ScreenCounts& screenCounts = input.Sums;
  if (screenCounts.WeightLists().empty() && screenCounts.Issues().empty())
    return "no draws";
  withheldTops(screenCounts, input.Alpha, family);
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  writeTopMembers(test, "top", finding);
}

}  // namespace

constinit const ScreenDef kWithheldTopScreen{
    "withheld-top", FindingKind::kWithheldTop, needsOnly(&ScreenNeeds::Lists),
    run, write};

}  // namespace lottery_verifier

#include "tools/lottery_verifier/audit/report/list_findings.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/report/odds_lines.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"
#include "tools/lottery_verifier/audit/stats/hypergeometric.h"
#include "tools/lottery_verifier/audit/stats/odds_report.h"
#include "tools/lottery_verifier/audit/stats/top_law.h"

namespace lottery_verifier {
namespace {

// The claims of each issue, by pool list (in screens.Pools()).
std::vector<std::vector<std::uint64_t>> claimsByPool(
    const ScreenCounts& screenCounts) {
  std::vector<std::vector<std::uint64_t>> claims(screenCounts.Pools().size());
  for (const IssueScreens& issue : screenCounts.Issues()) {
    if (issue.Claims != 0) claims[issue.Pool].push_back(issue.Claims);
  }
  return claims;
}

// The exact test of a pool list's rare prizes, holding `slots` slots of
// the pool: their claims against a hypergeometric part per issue, the
// issues' claims `issueClaims`.
RareTest rarePoolTest(const PoolScreens& pool, std::uint64_t slots,
                      std::span<const std::uint64_t> issueClaims,
                      const RareCells& rare) {
  TopLaw law;
  double least = 1;  // P(every issue at its largest count)
  for (std::uint64_t claims : issueClaims) {
    const Hypergeometric part{pool.PoolSize, slots, claims};
    law.AddHypergeometric(part.Population, part.Successes, part.Draws);
    least *= hypergeometricPmf(part, hypergeometricMaximum(part));
  }
  return {rare.Observed, law.Mean(), law.UpperTail(rare.Observed),
          slots == 0 ? 0 : least};
}

// The fairness test of a pool list, claims per prize against the pool's
// shares, with the test of its rare prizes; `issueClaims` are the claims
// of each of its issues.
ListGoodnessOfFit poolGoodnessOfFit(
    const PoolScreens& pool, std::uint64_t order,
    std::span<const std::uint64_t> issueClaims) {
  ListGoodnessOfFit goodnessOfFit{order, &pool.Text, 0, std::nullopt,
                                  std::nullopt};
  std::uint64_t& claims = goodnessOfFit.Draws;
  for (std::uint64_t count : pool.Observed) claims += count;
  ChiSquareAccumulator test;
  std::uint64_t rareSlots = 0;
  for (std::size_t i = 0; i < pool.Items.size(); ++i) {
    const auto slots = static_cast<std::uint64_t>(
        std::max<std::int64_t>(pool.Items[i].Count, 0));
    const double expected = static_cast<double>(claims) *
                            static_cast<double>(slots) /
                            static_cast<double>(pool.PoolSize);
    if (expected < kMinExpectedPerCell) rareSlots += slots;
    test.Add(pool.Observed[i], expected);
  }
  goodnessOfFit.Test = test.Finish();
  if (const std::optional<RareCells> rare = test.Rare()) {
    goodnessOfFit.Rare = rarePoolTest(pool, rareSlots, issueClaims, *rare);
  }
  return goodnessOfFit;
}

// Writes a statistical finding: its subject, then what its screen writes.
void writeTest(const ScreenTest& test, AuditReport* report, std::string* text) {
  FindingWriter finding =
      report->Start(text, unpackPlace(test.Place), test.Kind);
  if (test.Kind == FindingKind::kLuckyUser) {
    finding.Integer("user_id", test.UserID);
  } else {
    finding.Text("weights", *test.Weights);
  }
  const std::optional<std::size_t> screen = screenOfKind(test.Kind);
  assert(screen.has_value());  // every test is a screen's
  ScreenTest named = test;
  if (test.Last != 0) {
    named.LastFile = report->LedgerName(unpackPlace(test.Last).File);
  }
  kScreenTable[*screen]->Write(named, finding);
  finding.Finish();
}

// Appends the disclosure-mismatch finding of `mismatch` to `*text`: the
// disclosed rate as the file wrote it (a string stays one) and its
// half-width, both null for a reward left out.
void writeMismatch(const UnlimitedTally& tally, const RateMismatch& mismatch,
                   AuditReport* report, std::string* text) {
  FindingWriter finding =
      report->Start(text, tally.FirstRecord, FindingKind::kDisclosureMismatch);
  finding.Text(json_key::kWeights, *tally.Text)
      .Integer(json_key::kID, mismatch.ID);
  const std::optional<DisclosedRate>& rate = mismatch.Disclosed;
  if (!rate) {
    finding.Raw(json_key::kDisclosed, "null");
  } else if (rate->Quoted) {
    finding.Text(json_key::kDisclosed, rate->Literal);
  } else {
    finding.Raw(json_key::kDisclosed, rate->Literal);
  }
  finding.Raw(json_key::kExact, mismatch.Exact)
      .Raw(json_key::kPrecision,
           rate ? formatJsonDouble(rate->HalfWidth) : "null")
      .Finish();
}

// Returns the entry of `disclosed` in force throughout period `period` of
// `cuts` whose list shares the most reward IDs with `rewards`, the earliest
// of those that share as many; none when no entry is in force then.
std::optional<std::size_t> nearestInForce(
    const std::vector<DisclosedList>& disclosed,
    const std::vector<RewardItem>& rewards, std::span<const std::int64_t> cuts,
    std::uint64_t period) {
  std::unordered_set<std::int64_t> ids;
  for (const RewardItem& item : rewards) ids.insert(item.ID);
  std::optional<std::size_t> nearest;
  std::size_t most = 0;
  for (std::size_t k = 0; k < disclosed.size(); ++k) {
    if (!inForce(disclosed[k], cuts, period)) continue;
    std::unordered_set<std::int64_t> shared;
    for (const RewardItem& item : disclosed[k].Rewards) {
      if (ids.contains(item.ID)) shared.insert(item.ID);
    }
    if (!nearest || shared.size() > most) {
      nearest = k;
      most = shared.size();
    }
  }
  return nearest;
}

// Writes `key` as a period's bound: `cuts[at]`, or null when `at` is
// beyond the cuts (an open end).
void writeBound(FindingWriter& finding, std::string_view key,
                std::span<const std::int64_t> cuts, std::size_t at) {
  if (at < cuts.size()) {
    finding.Integer(key, cuts[at]);
  } else {
    finding.Raw(key, "null");
  }
}

// Writes an undisclosed-table finding for each period of `cuts` in which
// the list of `tally` was drawn while none of the entries `named` (the
// positions in `disclosed` of the entries of its list) was in force, in
// period order, at the period's first draw; marks in `*drawn` each entry of
// `named` in force in a period the list was drawn in.
void writeUndisclosed(const UnlimitedTally& tally,
                      const std::vector<DisclosedList>& disclosed,
                      std::span<const std::size_t> named,
                      std::span<const std::int64_t> cuts, AuditReport* report,
                      std::vector<bool>* drawn, std::string* text) {
  std::optional<std::vector<RewardItem>> rewards;  // read once, if needed
  for (const PeriodDraws& period : tally.Periods) {
    assert(period.Period <= cuts.size());  // counted with these cuts
    bool disclosedThen = false;
    for (std::size_t k : named) {
      if (!inForce(disclosed[k], cuts, period.Period)) continue;
      disclosedThen = true;
      (*drawn)[k] = true;
    }
    if (disclosedThen) continue;
    if (!rewards) rewards = ParseRewardsString(*tally.Text);
    const std::optional<std::size_t> nearest =
        nearestInForce(disclosed, *rewards, cuts, period.Period);
    FindingWriter finding =
        report->Start(text, period.First, FindingKind::kUndisclosedTable);
    finding.Text(json_key::kWeights, *tally.Text);
    // Period k runs from cuts[k - 1] to cuts[k].
    writeBound(finding, json_key::kFrom, cuts,
               period.Period == 0 ? cuts.size() : period.Period - 1);
    writeBound(finding, json_key::kUntil, cuts, period.Period);
    finding.Unsigned(json_key::kDraws, period.Draws);
    if (nearest) {
      finding.Integer(json_key::kNearest,
                      static_cast<std::int64_t>(disclosed[*nearest].Position));
    } else {
      finding.Raw(json_key::kNearest, "null");
    }
    finding.Finish();
  }
}

// Writes the disclosure-mismatch findings of one weight list, then, with
// the periods `cuts` of a history, its undisclosed-table findings; marks
// in `*matched` the disclosed lists equal to it, and in `*drawn` those of
// them drawn in their periods.
void writeDisclosed(const UnlimitedTally& tally, const ListCheck& check,
                    std::span<const std::int64_t> cuts, AuditReport* report,
                    std::vector<bool>* matched, std::vector<bool>* drawn,
                    std::string* text) {
  const std::vector<DisclosedList>& disclosed = *check.Disclosed;
  std::vector<std::size_t> named;
  for (std::size_t k = 0; k < disclosed.size(); ++k) {
    if (!sameRewards(disclosed[k].Rewards, *tally.Text)) continue;
    (*matched)[k] = true;
    named.push_back(k);
    // The disclosed list is the tally's, parsed: its odds are the list's.
    Result<UnlimitedOdds> exact = ComputeUnlimitedOdds(disclosed[k].Rewards);
    assert(exact.has_value());  // the list's total is positive
    for (const RateMismatch& mismatch : compareDisclosedRates(
             disclosed[k], exact.value(), check.RateTolerance)) {
      writeMismatch(tally, mismatch, report, text);
    }
  }
  if (!cuts.empty()) {
    writeUndisclosed(tally, disclosed, named, cuts, report, drawn, text);
  }
}

// Writes the odds line of each list, in order, and returns the lists'
// fairness tests that can reach level `alpha`, the others counted in
// `*leftOut`; the first failed write, if any, goes to `*written`.
std::vector<ListGoodnessOfFit> writeOdds(const std::vector<OrderedList>& turns,
                                         const ScreenCounts& screens,
                                         const AuditReport& report,
                                         ReplacementFile* odds, double alpha,
                                         GoodnessOfFitLeftOut* leftOut,
                                         Status* written) {
  std::vector<ListGoodnessOfFit> goodnessOfFit;
  // A list of few draws has no chi-square test, and an exact test of its
  // rare entries that cannot reach the level: counted, not kept.
  auto kept = [&] {
    const ListGoodnessOfFit& list = goodnessOfFit.back();
    if (list.Test || (list.Rare && list.Rare->MinP < alpha)) return;
    ++leftOut->Lists;
    if (list.Rare) ++leftOut->Unreachable;
    goodnessOfFit.pop_back();
  };
  const std::vector<std::vector<std::uint64_t>> issueClaims =
      claimsByPool(screens);
  std::string text;
  auto spill = [&](std::string* pending) {
    if (*written) *written = odds->Write(*pending);
    pending->clear();
  };
  // Each weight list is read again from its text, one at a time.
  for (const OrderedList& turn : turns) {
    const RecordPlace first = unpackPlace(turn.Order);
    const std::string_view file = report.LedgerName(first.File);
    if (turn.Pool != nullptr) {
      const PoolScreens& pool = *turn.Pool;
      const auto k = static_cast<std::size_t>(&pool - screens.Pools().data());
      goodnessOfFit.push_back(
          poolGoodnessOfFit(pool, turn.Order, issueClaims[k]));
      const std::optional<ChiSquareTest> test = goodnessOfFit.back().Test;
      kept();
      if (odds == nullptr || !*written) continue;
      appendPoolOddsLine(pool.Text, file, first.Line, pool.Items, pool.PoolSize,
                         pool.Observed, test, &text);
      if (text.size() >= kOddsSpillBytes) spill(&text);
      continue;
    }
    const UnlimitedTally& tally = *turn.Tally;
    Result<OddsSummary> summary =
        summarizeOdds(RewardListText(*tally.Text), tally.Observed());
    if (!summary) continue;  // no valid record has such a list
    const OddsSummary& made = summary.value();
    goodnessOfFit.push_back({turn.Order, tally.Text.get(), made.Draws,
                             made.GoodnessOfFit, std::nullopt});
    if (made.Rare) {
      goodnessOfFit.back().Rare = rareBinomialTest(made.Draws, *made.Rare);
    }
    kept();
    if (odds == nullptr || !*written) continue;
    appendOddsLine(*tally.Text, file, first.Line, tally.Observed(),
                   summary.value(), &text, spill);
  }
  if (odds != nullptr) spill(&text);
  return goodnessOfFit;
}

}  // namespace

std::vector<OrderedList> listsInOrder(std::span<const UnlimitedTally> tallies,
                                      const ScreenCounts& screens) {
  std::vector<OrderedList> turns;
  turns.reserve(tallies.size() + screens.Pools().size());
  for (const UnlimitedTally& tally : tallies) {
    turns.push_back({packPlace(tally.FirstRecord), &tally, nullptr});
  }
  for (const PoolScreens& pool : screens.Pools()) {
    turns.push_back({pool.FirstRecord, nullptr, &pool});
  }
  // The lists of one ledger come in order already: sorting them would take
  // room for half of them again.
  auto before = [](const OrderedList& a, const OrderedList& b) {
    return a.Order < b.Order;
  };
  if (!std::is_sorted(turns.begin(), turns.end(), before)) {
    std::stable_sort(turns.begin(), turns.end(), before);
  }
  return turns;
}

Result<ListOutcome> writeListFindings(std::span<const UnlimitedTally> tallies,
                                      const ScreenCounts& screens,
                                      const ListCheck& check,
                                      AuditReport* report,
                                      ReplacementFile* odds) {
  const std::vector<OrderedList> turns = listsInOrder(tallies, screens);
  Status written;
  GoodnessOfFitLeftOut leftOut;
  std::vector<ListGoodnessOfFit> goodnessOfFit =
      writeOdds(turns, screens, *report, odds, check.Alpha, &leftOut, &written);
  const ScreenOutcome outcome =
      runScreens(screens, goodnessOfFit, check.Screens, check.Alpha, leftOut);
  goodnessOfFit = {};
  const std::vector<std::int64_t> cuts = disclosurePeriods(*check.Disclosed);
  std::vector<bool> matched(check.Disclosed->size());
  std::vector<bool> drawn(check.Disclosed->size());
  std::string text;
  std::size_t next = 0;  // in outcome.Tests
  auto writeFound = [&](const ScreenTest& test) {
    if (test.Adjusted < check.Alpha) writeTest(test, report, &text);
  };
  for (const OrderedList& turn : turns) {
    for (; next < outcome.Tests.size() &&
           outcome.Tests[next].Kind != FindingKind::kLuckyUser &&
           outcome.Tests[next].Order <= turn.Order;
         ++next) {
      writeFound(outcome.Tests[next]);
    }
    if (turn.Tally != nullptr) {
      writeDisclosed(*turn.Tally, check, cuts, report, &matched, &drawn, &text);
    }
    report->Write(text);
    text.clear();
  }
  for (; next < outcome.Tests.size(); ++next) {
    writeFound(outcome.Tests[next]);
    if (text.size() >= kOddsSpillBytes) {
      report->Write(text);
      text.clear();
    }
  }
  report->Write(text);
  if (!written) return written.error();
  ListOutcome result;
  for (std::size_t k = 0; k < matched.size(); ++k) {
    if (!matched[k]) result.Unmatched.push_back(k);
  }
  for (std::size_t k = 0; k < matched.size(); ++k) {
    const DisclosedList& list = (*check.Disclosed)[k];
    if (matched[k] && !drawn[k] && (list.From || list.Until)) {
      result.Idle.push_back(k);
    }
  }
  if (!cuts.empty()) {
    for (const UnlimitedTally& tally : tallies) {
      for (std::uint64_t n : tally.Observed()) result.Untimed += n;
      for (const PeriodDraws& period : tally.Periods) {
        result.Untimed -= period.Draws;
      }
    }
  }
  result.Screens = {
      outcome.Tests.size() + outcome.Certain + outcome.Unreachable,
      outcome.LeftOut, check.Alpha, outcome.Skipped};
  return result;
}

}  // namespace lottery_verifier

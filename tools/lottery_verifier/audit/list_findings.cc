/*
 * Turns the totals gathered per unlimited list and per ichiban pool into odds lines, fairness
 * tests and report findings. listsInOrder merges both kinds of list by first record, and two
 * passes follow. The first, writeOdds, writes the odds file and collects the fairness test of each
 * list; runScreens then takes all of these at once with the screen book. The second pass writes
 * the findings list by list, statistical ones before disclosed rates. A failed write to the odds
 * file is kept until the end, so it does not cost the report its findings.
 */
#include "tools/lottery_verifier/audit/list_findings.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>

#include "tools/lottery_verifier/audit/fairness.h"
#include "tools/lottery_verifier/audit/odds_lines.h"
#include "tools/lottery_verifier/audit/odds_report.h"
#include "tools/lottery_verifier/audit/packed_place.h"

namespace lottery_verifier {
namespace {

// The fairness test of a pool list: claims per prize against the pool's
// shares.
std::optional<ChiSquareTest> poolFairness(const PoolScreens& pool,
                                          std::uint64_t* claims) {
  *claims = 0;
  // The claims are summed first because each expected count is a share of them.
  for (std::uint64_t count : pool.Observed) *claims += count;
  std::vector<double> expected;
  for (const RewardItem& item : pool.Items) {
    // With 40 claims on a pool of 80 slots, a prize with Count 20 is expected 40 * 20 / 80 = 10
    // times. A negative Count is taken as 0, so it cannot make an expected value negative.
    expected.push_back(
        static_cast<double>(*claims) *
        static_cast<double>(std::max<std::int64_t>(item.Count, 0)) /
        static_cast<double>(pool.PoolSize));
  }
  return chiSquareGoodnessOfFit(pool.Observed, expected);
}

// Writes a statistical finding.
void writeTest(const ScreenTest& test, AuditReport* report, std::string* text) {
  FindingWriter finding =
      report->Start(text, unpackPlace(test.Place), test.Kind);
  // Only a lucky-user test is told by its player; the other kinds dereference Weights, which must
  // be set for them.
  if (test.Kind == FindingKind::kLuckyUser) {
    finding.Integer("user_id", test.UserID);
  } else {
    finding.Text("weights", *test.Weights);
  }
  // Indexed by the distance of the kind from kOddsDeviation, so the five names must follow the
  // order of the FindingKind values from there on. A kind added in between needs its name here.
  const std::string_view count[] = {"draws", "draws", "issues", "windows",
                                    "gaps"};
  switch (test.Kind) {
    case FindingKind::kWithheldTop:
    case FindingKind::kLuckyUser:
      finding.Unsigned("draws", test.Count)
          .Unsigned("top", test.Top)
          .Raw("expected", formatJsonDouble(test.Expected));
      break;
    default:
      // The kinds that end up here must carry a Chi, which is read without a check.
      finding
          .Unsigned(
              count[static_cast<std::size_t>(test.Kind) -
                    static_cast<std::size_t>(FindingKind::kOddsDeviation)],
              test.Count)
          .Raw("chi2", formatJsonDouble(test.Chi->Chi2))
          .Integer("df", test.Chi->DegreesOfFreedom);
  }
  finding.Raw("p", formatJsonDouble(test.P))
      .Raw("p_adjusted", formatJsonDouble(test.Adjusted));
  // A drift finding has the time key in either case, null when its window has no time, so readers
  // need not test for the key.
  if (test.Kind == FindingKind::kOddsDrift) {
    if (test.Time) {
      finding.Integer("time", *test.Time);
    } else {
      finding.Raw("time", "null");
    }
  }
  finding.Finish();
}

// Appends the disclosure-mismatch finding of `mismatch` to `*text`: the
// disclosed rate as the file wrote it (a string stays one) and its
// half-width, both null for a reward left out.
void writeMismatch(const UnlimitedTally& tally, const RateMismatch& mismatch,
                   AuditReport* report, std::string* text) {
  FindingWriter finding =
      report->Start(text, tally.First, FindingKind::kDisclosureMismatch);
  finding.Text("weights", *tally.Text).Integer("id", mismatch.ID);
  const std::optional<DisclosedRate>& rate = mismatch.Disclosed;
  if (!rate) {
    finding.Raw("disclosed", "null");
  } else if (rate->Quoted) {
    // Text writes a quoted rate as a JSON string, while an unquoted one goes in raw: 0.10 stays
    // 0.10 and keeps its last digit.
    finding.Text("disclosed", rate->Literal);
  } else {
    finding.Raw("disclosed", rate->Literal);
  }
  finding.Raw("exact", mismatch.Exact)
      .Raw("precision", rate ? formatJsonDouble(rate->HalfWidth) : "null")
      .Finish();
}

// Writes the disclosure-mismatch findings of one weight list; marks in
// `*matched` the disclosed lists equal to it.
void writeDisclosed(const UnlimitedTally& tally, const ListCheck& check,
                    AuditReport* report, std::vector<bool>* matched,
                    std::string* text) {
  const std::vector<DisclosedList>& disclosed = *check.Disclosed;
  for (std::size_t k = 0; k < disclosed.size(); ++k) {
    // The search goes on after a match, so a list disclosed twice is compared twice and both
    // copies are marked as matched.
    if (!sameRewards(disclosed[k].Rewards, *tally.Text)) continue;
    (*matched)[k] = true;
    // The disclosed list is the tally's, parsed: its odds are the list's.
    Result<UnlimitedOdds> exact = ComputeUnlimitedOdds(disclosed[k].Rewards);
    // value() below relies on this: only lists that valid records drew from are expected here, and
    // those have odds.
    assert(exact.has_value());  // the list's total is positive
    for (const RateMismatch& mismatch : compareDisclosedRates(
             disclosed[k], exact.value(), check.RateTolerance)) {
      writeMismatch(tally, mismatch, report, text);
    }
  }
}

// Writes the odds line of each list, in order, and returns the lists'
// fairness tests; the first failed write, if any, goes to `*written`.
std::vector<ListFairness> writeOdds(const std::vector<ListTurn>& turns,
                                    const AuditReport& report,
                                    ReplacementFile* odds, Status* written) {
  std::vector<ListFairness> fairness;
  fairness.reserve(turns.size());
  std::string text;
  // Writes only while no write has failed, but empties the buffer in any case, so memory stays
  // bounded after a failure and the first error is the one kept.
  auto spill = [&](std::string* pending) {
    if (*written) *written = odds->Write(*pending);
    pending->clear();
  };
  // Each weight list is read again from its text, one at a time.
  for (const ListTurn& turn : turns) {
    const RecordPlace first = unpackPlace(turn.Order);
    const std::string_view file = report.LedgerName(first.File);
    if (turn.Pool != nullptr) {
      const PoolScreens& pool = *turn.Pool;
      std::uint64_t claims = 0;
      const std::optional<ChiSquareTest> test = poolFairness(pool, &claims);
      // Added before the odds file is looked at, because the screens need the test even when no
      // file is asked for or its writing has failed. The entry points at the pool's text, so the
      // screen book must outlive the result.
      fairness.push_back({turn.Order, &pool.Text, claims, test});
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
    fairness.push_back({turn.Order, tally.Text.get(), summary.value().Draws,
                        summary.value().Fairness});
    if (odds == nullptr || !*written) continue;
    appendOddsLine(*tally.Text, file, first.Line, tally.Observed(),
                   summary.value(), &text, spill);
  }
  // Lines shorter than the spill limit gather across lists; this writes the rest.
  if (odds != nullptr) spill(&text);
  return fairness;
}

}  // namespace

// Works out which counts must be gathered for the chosen screens and the charts. The needs build
// on each other, so the order of the assignments matters: kPityPattern alone sets Gaps, Gaps sets
// Users and Users sets Lists, while Windows stays false. Charts without any screen set Windows,
// Users and Lists, but not Gaps.
ScreenNeeds screenNeeds(const ScreenSet& run, bool charts) {
  auto runs = [&](Screen screen) {
    return run[static_cast<std::size_t>(screen)];
  };
  ScreenNeeds needs;
  needs.Gaps = runs(Screen::kPityPattern);
  needs.Windows = charts || runs(Screen::kOddsDrift);
  needs.Users = charts || needs.Gaps || runs(Screen::kLuckyUser);
  needs.Lists = needs.Users || needs.Windows || runs(Screen::kWithheldTop) ||
                runs(Screen::kSlotPosition);
  return needs;
}

// The turns point at the tallies and pools instead of copying them, and exactly one of the two
// pointers is set in each. Tallies need their place packed to compare with the pools, whose First
// is packed already.
std::vector<ListTurn> listsInOrder(std::span<const UnlimitedTally> tallies,
                                   const ScreenBook& screens) {
  std::vector<ListTurn> turns;
  for (const UnlimitedTally& tally : tallies) {
    turns.push_back({packPlace(tally.First), &tally, nullptr});
  }
  for (const PoolScreens& pool : screens.Pools()) {
    turns.push_back({pool.First, nullptr, &pool});
  }
  // Stability keeps a tally ahead of a pool should their orders be equal.
  std::stable_sort(
      turns.begin(), turns.end(),
      [](const ListTurn& a, const ListTurn& b) { return a.Order < b.Order; });
  return turns;
}

Result<ListOutcome> writeListFindings(std::span<const UnlimitedTally> tallies,
                                      const ScreenBook& screens,
                                      const ListCheck& check,
                                      AuditReport* report,
                                      ReplacementFile* odds) {
  const std::vector<ListTurn> turns = listsInOrder(tallies, screens);
  Status written;
  const std::vector<ListFairness> fairness =
      writeOdds(turns, *report, odds, &written);
  // Needs the fairness of all lists, which is why the odds pass cannot be merged with the findings
  // pass below.
  const ScreenOutcome outcome = runScreens(screens, fairness, check.Screens);
  std::vector<bool> matched(check.Disclosed->size());
  std::string text;
  std::size_t next = 0;  // in outcome.Tests
  auto writeFound = [&](const ScreenTest& test) {
    // The comparison is strict: an adjusted p equal to Alpha gives no finding.
    if (test.Adjusted < check.Alpha) writeTest(test, report, &text);
  };
  for (const ListTurn& turn : turns) {
    // Walks the tests along with the lists, so outcome.Tests must be sorted by Order with the
    // lucky-user tests last. With lists at orders 5 and 9 and tests at 5, 5 and 9, the first list
    // takes two tests and the second one. The first lucky-user test stops this loop for good.
    for (; next < outcome.Tests.size() &&
           outcome.Tests[next].Kind != FindingKind::kLuckyUser &&
           outcome.Tests[next].Order <= turn.Order;
         ++next) {
      writeFound(outcome.Tests[next]);
    }
    if (turn.Tally != nullptr) {
      writeDisclosed(*turn.Tally, check, report, &matched, &text);
    }
    report->Write(text);
    text.clear();
  }
  // What is left, the lucky-user tests above all, belongs to no list and follows them; the text is
  // written in pieces because there may be many.
  for (; next < outcome.Tests.size(); ++next) {
    writeFound(outcome.Tests[next]);
    if (text.size() >= kOddsSpillBytes) {
      report->Write(text);
      text.clear();
    }
  }
  report->Write(text);
  // Checked only now, when the findings have all gone to the report.
  if (!written) return written.error();
  ListOutcome result;
  for (std::size_t k = 0; k < matched.size(); ++k) {
    if (!matched[k]) result.Unmatched.push_back(k);
  }
  // The number of tests is outcome.Tests plus outcome.Certain, so it can be larger than the number
  // the loops above went through.
  result.Screens = {outcome.Tests.size() + outcome.Certain, check.Alpha,
                    outcome.Skipped};
  return result;
}

}  // namespace lottery_verifier

// pity-pattern: the hazard of a top outcome by the draws since a player's
// last, against the constant hazard of independent draws: a chi-square test
// over bins of distances (a hazard that changes), and the exact test of
// each distance alone (a guarantee at one distance).

#include "tools/lottery_verifier/audit/screens/pity_pattern.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {
namespace {

// The list's finished runs, made empty when it has none yet.
RunLengths& gapsOf(WeightScreens& list) {
  if (list.Gaps == nullptr) list.Gaps = std::make_unique<RunLengths>();
  return *list.Gaps;
}

// The guarantee test of a list as a test of the family: Count, Top and
// Expected are of its distance, Distance.
ScreenTest guaranteeScreenTest(const WeightScreens& list,
                               const GuaranteeTest& test, double p) {
  ScreenTest made;
  made.Kind = FindingKind::kPityPattern;
  made.Order = made.Place = list.FirstRecord;
  made.Weights = list.Text.get();
  made.Distance = test.Distance;
  made.Count = test.AtRisk;
  made.Top = test.Tops;
  made.Expected = static_cast<double>(test.AtRisk) * p;
  made.P = test.P;
  made.MinP = test.MinP;
  return made;
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  const ScreenCounts& screenCounts = input.Sums;
  if (screenCounts.WeightLists().empty()) return "no unlimited draws";
  const std::size_t before = family.Made();
  forEachFinalGaps(screenCounts, [&](std::size_t k, const RunLengths& runs) {
    const WeightScreens& list = screenCounts.WeightLists()[k];
    // Every draw of a list of one top outcome (or of ties only) is top:
    // its hazard is 1 at every distance, nothing to test.
    const double p = list.Top.Probability;
    if (!(p > 0 && p < 1)) return;
    const GapBins gaps = gapBins(runs);
    const std::optional<ChiSquareTest> test = hazardTest(gaps, p);
    // Both tests read the lists that expect enough top outcomes in all,
    // chosen by their draws alone.
    if (!test) return;
    family.Tests.push_back(
        chiSquareScreenTest(FindingKind::kPityPattern, list.FirstRecord,
                            list.Text.get(), gaps.Runs, *test));
    family.Keep(
        guaranteeScreenTest(list, guaranteeTest(runs, p, input.Alpha), p),
        input.Alpha);
  });
  if (family.Made() == before) {
    return "no list expects enough top outcomes for a test of the gaps";
  }
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  if (!test.Chi) {  // the guarantee test
    finding.Unsigned("distance", test.Distance);
    writeTopMembers(test, "top", finding);
  } else {
    writeChiSquareMembers(test, "gaps", finding);
  }
}

}  // namespace

void countGapRun(WeightPlayer& user, bool top, WeightScreens& list) {
  if (!user.Topped) {
    ++user.Lead;
    user.Topped = top;
    return;
  }
  ++user.Tail;
  if (top) {
    gapsOf(list).Add(user.Tail, true);
    user.Tail = 0;
  }
}

void mergeGapRuns(WeightPlayer& user, const WeightPlayer& later,
                  WeightScreens& list) {
  if (!user.Topped) {
    user.Lead += later.Lead;
    user.Topped = later.Topped;
    user.Tail = later.Tail;
  } else if (later.Topped) {
    gapsOf(list).Add(user.Tail + later.Lead, true);
    user.Tail = later.Tail;
  } else {
    user.Tail += later.Lead;
  }
}

void mergeGaps(WeightScreens& list, const WeightScreens& later) {
  if (later.Gaps != nullptr) gapsOf(list).Merge(*later.Gaps);
}

void encodeGaps(const WeightScreens& list, ByteWriter& out) {
  const std::span<const RunCount> topped =
      list.Gaps != nullptr ? list.Gaps->Topped() : std::span<const RunCount>{};
  out.U64(topped.size());
  for (const RunCount& c : topped) {
    out.U64(c.Length);
    out.U64(c.Runs);
  }
}

void decodeGaps(ByteReader& in, WeightScreens& list) {
  const std::uint64_t lengths = in.Count("gaps lengths", kGapLengthBytes);
  if (lengths == 0) return;
  std::vector<RunCount> topped(lengths);
  std::uint64_t last = 0;
  for (RunCount& c : topped) {
    c.Length = in.U64("gaps length");
    if (in.Ok() && c.Length <= last) in.fail();
    last = c.Length;
    c.Runs = in.U64("gaps runs");
    if (in.Ok() && c.Runs == 0) in.fail();
  }
  if (!in.Ok()) return;
  list.Gaps = std::make_unique<RunLengths>();
  list.Gaps->SetTopped(std::move(topped));
}

void forEachFinalGaps(
    const ScreenCounts& screenCounts,
    const std::function<void(std::size_t, const RunLengths&)>& visit) {
  const std::deque<WeightScreens>& lists = screenCounts.WeightLists();
  const WeightPlayerTable& users = screenCounts.WeightPlayers();
  // The players' entries of each list, found by a counting sort of their
  // numbers by list: 4 bytes an entry, the runs of one list at a time.
  std::vector<std::uint32_t> start(lists.size() + 1);
  users.ForEach([&](const WeightPlayer& user) { ++start[user.ListIndex + 1]; });
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<std::uint32_t> entries(start.back());
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  std::uint32_t number = 0;
  users.ForEach([&](const WeightPlayer& user) {
    entries[next[user.ListIndex]++] = number++;
  });
  next = {};
  for (std::size_t k = 0; k < lists.size(); ++k) {
    RunLengths runs = lists[k].Gaps != nullptr ? *lists[k].Gaps : RunLengths{};
    for (std::uint32_t e = start[k]; e < start[k + 1]; ++e) {
      const WeightPlayer& user = users.At(entries[e]);
      runs.Add(user.Lead, user.Topped);
      if (user.Topped && user.Tail > 0) runs.Add(user.Tail, false);
    }
    visit(k, runs);
  }
}

constinit const ScreenDef kPityPatternScreen{
    "pity-pattern", FindingKind::kPityPattern, needsOnly(&ScreenNeeds::Gaps),
    run, write};

}  // namespace lottery_verifier

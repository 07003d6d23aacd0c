// pity-pattern: the hazard of a top outcome by the draws since a player's
// last, against the constant hazard of independent draws.

#include "tools/lottery_verifier/audit/screens/pity_pattern.h"

#include <memory>
#include <vector>

#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {
namespace {

// The list's finished runs, made empty when it has none yet.
GapBins& gapsOf(WeightScreens& list) {
  if (list.Gaps == nullptr) list.Gaps = std::make_unique<GapBins>();
  return *list.Gaps;
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  const ScreenCounts& screenCounts = input.Sums;
  if (screenCounts.WeightLists().empty()) return "no unlimited draws";
  const std::size_t before = family.Made();
  forEachFinalGaps(screenCounts, [&](std::size_t k, const GapBins& gaps) {
    const WeightScreens& list = screenCounts.WeightLists()[k];
    // Every draw of a list of one top outcome (or of ties only) is top:
    // its hazard is 1 at every distance, nothing to test.
    const double p = list.Top.Probability;
    if (!(p > 0 && p < 1)) return;
    const std::optional<ChiSquareTest> test = hazardTest(gaps, p);
    if (!test) return;
    family.Tests.push_back(
        chiSquareScreenTest(FindingKind::kPityPattern, list.FirstRecord,
                            list.Text.get(), gaps.Runs, *test));
  });
  if (family.Made() == before) {
    return "no list expects enough top outcomes for a test of the gaps";
  }
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  writeChiSquareMembers(test, "gaps", finding);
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
    gapsOf(list).AddRun(user.Tail, true);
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
    gapsOf(list).AddRun(user.Tail + later.Lead, true);
    user.Tail = later.Tail;
  } else {
    user.Tail += later.Lead;
  }
}

void mergeGaps(WeightScreens& list, const WeightScreens& later) {
  if (later.Gaps != nullptr) gapsOf(list).Merge(*later.Gaps);
}

void encodeGaps(const WeightScreens& list, ByteWriter& out) {
  const GapBins gaps = list.Gaps != nullptr ? *list.Gaps : GapBins{};
  for (std::uint64_t n : gaps.AtRisk) out.U64(n);
  for (std::uint64_t n : gaps.Tops) out.U64(n);
  out.U64(gaps.Runs);
}

void decodeGaps(ByteReader& in, WeightScreens& list) {
  GapBins gaps;
  for (std::uint64_t& n : gaps.AtRisk) n = in.U64("gaps at risk");
  for (std::uint64_t& n : gaps.Tops) n = in.U64("gaps tops");
  gaps.Runs = in.U64("gaps runs");
  if (gaps.Runs != 0) list.Gaps = std::make_unique<GapBins>(gaps);
}

void forEachFinalGaps(
    const ScreenCounts& screenCounts,
    const std::function<void(std::size_t, const GapBins&)>& visit) {
  const std::deque<WeightScreens>& lists = screenCounts.WeightLists();
  const WeightPlayerTable& users = screenCounts.WeightPlayers();
  // The players' entries of each list, found by a counting sort of their
  // numbers by list: 4 bytes an entry, never a GapBins a list at once.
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
  GapBins gaps;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    gaps = lists[k].Gaps != nullptr ? *lists[k].Gaps : GapBins{};
    for (std::uint32_t e = start[k]; e < start[k + 1]; ++e) {
      const WeightPlayer& user = users.At(entries[e]);
      gaps.AddRun(user.Lead, user.Topped);
      if (user.Topped && user.Tail > 0) gaps.AddRun(user.Tail, false);
    }
    visit(k, gaps);
  }
}

constinit const ScreenDef kPityPatternScreen{
    "pity-pattern", FindingKind::kPityPattern, needsOnly(&ScreenNeeds::Gaps),
    run, write};

}  // namespace lottery_verifier

// top-absence: for each weight list, the longest run of its draws without
// a top outcome, in the order of the records, against its exact law under
// fair draws.

#include "tools/lottery_verifier/audit/screens/top_absence.h"

#include <cmath>
#include <initializer_list>
#include <memory>

#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/longest_run.h"

namespace lottery_verifier {
namespace {

// The first of the longest of `runs`, in order.
AbsenceRun firstLongest(std::initializer_list<AbsenceRun> runs) {
  AbsenceRun best;
  for (const AbsenceRun& run : runs) {
    if (run.Length > best.Length) best = run;
  }
  return best;
}

// Appends the test of `list`, or counts it when it cannot reach `alpha`.
// Requires: list.Draws >= 1 and 0 < list.Top.Probability < 1.
void absenceOf(const WeightScreens& list, double alpha, ScreenFamily& family) {
  const double top = list.Top.Probability;
  const AbsenceRun run = longestAbsence(list);
  ScreenTest made;
  made.Kind = FindingKind::kTopAbsence;
  made.Order = list.FirstRecord;
  made.Place = run.Length != 0 ? run.First : list.FirstRecord;
  made.Weights = list.Text.get();
  made.Count = list.Draws;
  made.Run = run.Length;
  made.Last = run.Last;
  // The least p-value: no top outcome in any draw.
  made.MinP = std::pow(1 - top, static_cast<double>(list.Draws));
  // A test that cannot reach the level is only counted: its p is not read.
  if (made.MinP < alpha) {
    made.P = longestRunAtLeast(list.Draws, run.Length, top);
  }
  family.Keep(made, alpha);
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  if (input.Sums.WeightLists().empty()) return "no unlimited draws";
  const std::size_t before = family.Made();
  for (const WeightScreens& list : input.Sums.WeightLists()) {
    const double top = list.Top.Probability;
    if (list.Draws == 0 || !(top > 0 && top < 1)) continue;
    absenceOf(list, input.Alpha, family);
  }
  if (family.Made() == before) {
    return "no list has a top outcome of probability between 0 and 1";
  }
  return std::nullopt;
}

// The list's draws, the run's length and last record, p and p_adjusted.
void write(const ScreenTest& test, FindingWriter& finding) {
  namespace key = json_key;
  const RecordPlace last = unpackPlace(test.Last);
  finding.Unsigned(key::kDraws, test.Count)
      .Unsigned(key::kRun, test.Run)
      .Text(key::kLastFile, test.LastFile)
      .Unsigned(key::kLastLine, last.Line);
  writePValues(test, finding);
}

}  // namespace

void countAbsence(WeightScreens& list, std::uint64_t place, bool top) {
  AbsenceRuns& runs = list.Absence;
  if (runs.Topped == nullptr) {
    if (!top) {
      if (runs.Lead++ == 0) runs.LeadFirst = place;
    } else {
      runs.Topped = std::make_unique<AbsenceTopped>();
      runs.Topped->LeadLast = runs.Lead != 0 ? runs.Last : 0;
    }
  } else if (AbsenceTopped& topped = *runs.Topped; !top) {
    if (topped.Tail++ == 0) topped.TailFirst = place;
  } else {
    if (topped.Tail > topped.Inner) {
      topped.Inner = topped.Tail;
      topped.InnerFirst = topped.TailFirst;
      topped.InnerLast = runs.Last;
    }
    topped.Tail = 0;
    topped.TailFirst = 0;
  }
  runs.Last = place;
}

void mergeAbsence(WeightScreens& list, WeightScreens& later) {
  AbsenceRuns& runs = list.Absence;
  AbsenceRuns& next = later.Absence;
  if (later.Draws == 0) return;
  if (list.Draws == 0) {
    runs = std::move(next);
    return;
  }
  if (runs.Topped == nullptr) {
    // The lead goes on into the later draws, up to their first top.
    runs.Lead += next.Lead;
    if (next.Topped != nullptr) {
      runs.Topped = std::move(next.Topped);
      if (next.Lead == 0) runs.Topped->LeadLast = runs.Last;
    }
  } else if (AbsenceTopped& topped = *runs.Topped; next.Topped == nullptr) {
    // The tail goes on through every later draw.
    if (topped.Tail == 0) topped.TailFirst = next.LeadFirst;
    topped.Tail += next.Lead;
  } else {
    // This tail and the later lead are one run between two top outcomes.
    const AbsenceTopped& after = *next.Topped;
    const AbsenceRun joined{
        topped.Tail + next.Lead,
        topped.Tail != 0 ? topped.TailFirst : next.LeadFirst,
        next.Lead != 0 ? after.LeadLast : runs.Last};
    const AbsenceRun inner =
        firstLongest({{topped.Inner, topped.InnerFirst, topped.InnerLast},
                      joined,
                      {after.Inner, after.InnerFirst, after.InnerLast}});
    topped.Inner = inner.Length;
    topped.InnerFirst = inner.First;
    topped.InnerLast = inner.Last;
    topped.Tail = after.Tail;
    topped.TailFirst = after.TailFirst;
  }
  runs.Last = next.Last;
}

AbsenceRun longestAbsence(const WeightScreens& list) {
  const AbsenceRuns& runs = list.Absence;
  if (runs.Topped == nullptr) return {runs.Lead, runs.LeadFirst, runs.Last};
  const AbsenceTopped& topped = *runs.Topped;
  return firstLongest({{runs.Lead, runs.LeadFirst, topped.LeadLast},
                       {topped.Inner, topped.InnerFirst, topped.InnerLast},
                       {topped.Tail, topped.TailFirst, runs.Last}});
}

void encodeAbsence(const WeightScreens& list, ByteWriter& out) {
  const AbsenceRuns& runs = list.Absence;
  const AbsenceTopped topped =
      runs.Topped != nullptr ? *runs.Topped : AbsenceTopped{};
  for (std::uint64_t field :
       {runs.Lead, runs.LeadFirst, topped.LeadLast, topped.Tail,
        topped.TailFirst, runs.Last, topped.Inner, topped.InnerFirst,
        topped.InnerLast}) {
    out.U64(field);
  }
}

void decodeAbsence(ByteReader& in, WeightScreens& list) {
  AbsenceRuns& runs = list.Absence;
  AbsenceTopped topped;
  runs.Lead = in.U64("absence lead");
  runs.LeadFirst = in.U64("absence lead first");
  topped.LeadLast = in.U64("absence lead last");
  topped.Tail = in.U64("absence tail");
  topped.TailFirst = in.U64("absence tail first");
  runs.Last = in.U64("absence last draw");
  topped.Inner = in.U64("absence inner");
  topped.InnerFirst = in.U64("absence inner first");
  topped.InnerLast = in.U64("absence inner last");
  if (!in.Ok()) return;
  // A run of length 0 has no places, a longer one both, in order.
  auto placed = [](std::uint64_t length, std::uint64_t first,
                   std::uint64_t last) {
    return length == 0 ? first == 0 && last == 0 : first != 0 && first <= last;
  };
  const bool hasTop = list.Tops != 0;
  const std::uint64_t misses = list.Draws - list.Tops;  // Tops <= Draws
  const bool fits =
      list.Tops <= list.Draws && (list.Draws == 0) == (runs.Last == 0) &&
      (hasTop ? placed(runs.Lead, runs.LeadFirst, topped.LeadLast) &&
                    placed(topped.Tail, topped.TailFirst,
                           topped.Tail != 0 ? runs.Last : 0) &&
                    placed(topped.Inner, topped.InnerFirst, topped.InnerLast) &&
                    runs.Lead <= misses && topped.Tail <= misses - runs.Lead &&
                    topped.Inner <= misses - runs.Lead - topped.Tail
              : runs.Lead == list.Draws &&
                    placed(runs.Lead, runs.LeadFirst, runs.Last) &&
                    topped.LeadLast == 0 && topped.Tail == 0 &&
                    topped.TailFirst == 0 && topped.Inner == 0 &&
                    topped.InnerFirst == 0 && topped.InnerLast == 0);
  if (!fits) in.fail("absence runs");
  if (hasTop) runs.Topped = std::make_unique<AbsenceTopped>(topped);
}

constinit const ScreenDef kTopAbsenceScreen{
    "top-absence", FindingKind::kTopAbsence, needsOnly(&ScreenNeeds::Lists),
    run, write};

}  // namespace lottery_verifier

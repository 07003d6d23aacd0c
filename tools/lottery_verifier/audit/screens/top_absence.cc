// top-absence: for each weight list, the longest run of its draws without
// a top outcome, in the order of the records, against its exact law under
// fair draws.

#include "tools/lottery_verifier/audit/screens/top_absence.h"

#include <cmath>
#include <initializer_list>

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

// Requires: the draws are not all top outcomes nor none (0 < top < 1).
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
  if (made.MinP < alpha)
    made.P = longestRunAtLeast(list.Draws, run.Length, top);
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
  const bool topped = list.Tops != 0;
  if (!top) {
    if (!topped) {
      if (runs.Lead++ == 0) runs.LeadFirst = place;
    } else if (runs.Tail++ == 0) {
      runs.TailFirst = place;
    }
  } else if (!topped) {
    if (runs.Lead != 0) runs.LeadLast = runs.Last;
  } else {
    if (runs.Tail > runs.Inner) {
      runs.Inner = runs.Tail;
      runs.InnerFirst = runs.TailFirst;
      runs.InnerLast = runs.Last;
    }
    runs.Tail = 0;
    runs.TailFirst = 0;
  }
  runs.Last = place;
}

void mergeAbsence(WeightScreens& list, const WeightScreens& later) {
  AbsenceRuns& runs = list.Absence;
  const AbsenceRuns& next = later.Absence;
  if (later.Draws == 0) return;
  if (list.Draws == 0) {
    runs = next;
    return;
  }
  if (list.Tops == 0) {
    // The lead goes on into the later draws.
    runs.Lead += next.Lead;
    if (later.Tops != 0) {
      runs.LeadLast = next.Lead != 0 ? next.LeadLast : runs.Last;
      runs.Inner = next.Inner;
      runs.InnerFirst = next.InnerFirst;
      runs.InnerLast = next.InnerLast;
      runs.Tail = next.Tail;
      runs.TailFirst = next.TailFirst;
    }
  } else if (later.Tops == 0) {
    // The tail goes on through every later draw.
    if (runs.Tail == 0) runs.TailFirst = next.LeadFirst;
    runs.Tail += next.Lead;
  } else {
    // This tail and the later lead are one run between two top outcomes.
    const AbsenceRun joined{runs.Tail + next.Lead,
                            runs.Tail != 0 ? runs.TailFirst : next.LeadFirst,
                            next.Lead != 0 ? next.LeadLast : runs.Last};
    const AbsenceRun inner =
        firstLongest({{runs.Inner, runs.InnerFirst, runs.InnerLast},
                      joined,
                      {next.Inner, next.InnerFirst, next.InnerLast}});
    runs.Inner = inner.Length;
    runs.InnerFirst = inner.First;
    runs.InnerLast = inner.Last;
    runs.Tail = next.Tail;
    runs.TailFirst = next.TailFirst;
  }
  runs.Last = next.Last;
}

AbsenceRun longestAbsence(const WeightScreens& list) {
  const AbsenceRuns& runs = list.Absence;
  if (list.Tops == 0) return {runs.Lead, runs.LeadFirst, runs.Last};
  return firstLongest({{runs.Lead, runs.LeadFirst, runs.LeadLast},
                       {runs.Inner, runs.InnerFirst, runs.InnerLast},
                       {runs.Tail, runs.TailFirst, runs.Last}});
}

void encodeAbsence(const WeightScreens& list, ByteWriter& out) {
  const AbsenceRuns& runs = list.Absence;
  for (std::uint64_t field :
       {runs.Lead, runs.LeadFirst, runs.LeadLast, runs.Tail, runs.TailFirst,
        runs.Last, runs.Inner, runs.InnerFirst, runs.InnerLast}) {
    out.U64(field);
  }
}

void decodeAbsence(ByteReader& in, WeightScreens& list) {
  AbsenceRuns& runs = list.Absence;
  runs.Lead = in.U64("absence lead");
  runs.LeadFirst = in.U64("absence lead first");
  runs.LeadLast = in.U64("absence lead last");
  runs.Tail = in.U64("absence tail");
  runs.TailFirst = in.U64("absence tail first");
  runs.Last = in.U64("absence last draw");
  runs.Inner = in.U64("absence inner");
  runs.InnerFirst = in.U64("absence inner first");
  runs.InnerLast = in.U64("absence inner last");
  if (!in.Ok()) return;
  // A run of length 0 has no places, a longer one both, in order.
  auto placed = [](std::uint64_t length, std::uint64_t first,
                   std::uint64_t last) {
    return length == 0 ? first == 0 && last == 0 : first != 0 && first <= last;
  };
  const bool topped = list.Tops != 0;
  const std::uint64_t misses = list.Draws - list.Tops;  // Tops <= Draws
  const bool fits =
      list.Tops <= list.Draws && (list.Draws == 0) == (runs.Last == 0) &&
      (topped ? placed(runs.Lead, runs.LeadFirst, runs.LeadLast) &&
                    placed(runs.Tail, runs.TailFirst,
                           runs.Tail != 0 ? runs.Last : 0) &&
                    placed(runs.Inner, runs.InnerFirst, runs.InnerLast) &&
                    runs.Lead <= misses && runs.Tail <= misses - runs.Lead &&
                    runs.Inner <= misses - runs.Lead - runs.Tail
              : runs.Lead == list.Draws &&
                    placed(runs.Lead, runs.LeadFirst, runs.Last) &&
                    runs.LeadLast == 0 && runs.Tail == 0 &&
                    runs.TailFirst == 0 && runs.Inner == 0 &&
                    runs.InnerFirst == 0 && runs.InnerLast == 0);
  if (!fits) in.fail("absence runs");
}

constinit const ScreenDef kTopAbsenceScreen{
    "top-absence", FindingKind::kTopAbsence, needsOnly(&ScreenNeeds::Lists),
    run, write};

}  // namespace lottery_verifier

// The discrete hazard tests of the gaps between a user's top outcomes: is a
// draw as likely to be a top outcome however many draws ago the user's last
// one was? A hidden guarantee after some number of draws, or any dependence
// of a draw on the ones before, shows as a hazard that changes with the
// distance: over bins of distances (hazardTest), or at one distance alone
// (guaranteeTest).
//
// The distance of a draw is its count of draws since the user's last top
// outcome of the list, or since the user's first draw of it, from 1. A run
// is the draws from one such start to the next top outcome (ended by a
// top) or to the user's last draw (cut off). Every draw of a run is at risk
// at its distance, so a run cut off short weighs as much as its draws and
// no more: comparing only the completed gaps with the geometric law would
// favour short gaps when users have few draws.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_HAZARD_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_HAZARD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"
#include "tools/lottery_verifier/audit/stats/run_lengths.h"

namespace lottery_verifier {

inline constexpr std::size_t kGapBinCount = 64;

// Returns the bin of a distance: b such that 2^b <= distance < 2^(b+1), so
// [1], [2, 3], [4, 7], ... Requires: distance >= 1.
std::size_t gapBin(std::uint64_t distance);

// Draws at risk and top outcomes per distance bin, summed over runs (of any
// users). Merging the counts of parts of a ledger gives those of the whole.
struct GapBins {
  std::array<std::uint64_t, kGapBinCount> AtRisk{};  // draws at risk
  std::array<std::uint64_t, kGapBinCount> Tops{};    // top outcomes
  std::uint64_t Runs = 0;                            // runs added

  // Adds `times` runs of `length` draws: for each, one draw at risk at
  // each distance 1..length and, when endedByTop, a top outcome at
  // distance `length`. Work: a step per bin. Requires: length >= 1, and
  // times * length (draws) below 2^64.
  void AddRun(std::uint64_t length, bool endedByTop, std::uint64_t times = 1);

  // Adds the counts of `other`.
  void Merge(const GapBins& other);

  bool operator==(const GapBins&) const = default;
};

// Returns the bins of the runs of `runs`: the same as adding each of its
// runs to an empty GapBins.
GapBins gapBins(const RunLengths& runs);

// Tests the top outcomes per bin against the draws at risk in it, each a
// top outcome with probability p: per bin, expected E = n p for n draws at
// risk, and Chi2 = sum of (observed - E)^2 / (n p (1 - p)), with one degree
// of freedom per bin kept. Bins are taken from the farthest distance down;
// one expecting fewer than kMinExpectedPerCell is pooled with the bin of
// the next smaller distances, and a remainder too small at distance 1 joins
// the nearest bin kept. Returns nothing when no bin can be kept (all the
// runs together expect fewer than kMinExpectedPerCell top outcomes).
// Requires: 0 < p < 1.
std::optional<ChiSquareTest> hazardTest(const GapBins& bins, double p);

// The exact test of a guarantee, at each distance d alone: of A_d draws at
// risk at d, T_d were top outcomes, against Binomial(A_d, p). A hidden
// guarantee at draw G makes every run that reaches G end there, T_G = A_G,
// however few runs reach it and however many draws at risk the distances
// near G hold.
struct GuaranteeTest {
  // The distance of least p, its draws at risk and its top outcomes; all 0
  // when no distance counted had more top outcomes than expected.
  std::uint64_t Distance = 0;
  std::uint64_t AtRisk = 0;
  std::uint64_t Tops = 0;
  // K, the distances counted (Tarone's count, see guaranteeTest).
  std::uint64_t Distances = 0;
  // min(1, K P(Binomial(AtRisk, p) >= Tops)), 1 when Distance is 0; and
  // the least value it can take, min(1, K p^A_1).
  double P = 1;
  double MinP = 1;
};

// Tests `runs` for a guarantee at level `alpha`: each distance d >= 1 with
// draws at risk is a test of least p-value p^A_d; K is the least k >= 1
// such that at most k distances have p^A_d <= alpha / k (Tarone's count:
// distances that too few runs reach to ever show a guarantee are not
// counted, so that a long run of one player adds nothing). Since A_d
// falls as d grows, the distances counted are 1..D. Of those, the ones
// with more top outcomes than expected (T_d > A_d p) are scanned and the
// least upper tail P(Binomial(A_d, p) >= T_d), on a tie the nearest
// distance, is multiplied by K. For every u <= alpha, P <= u with chance
// at most u under independent draws, given the draws at risk (the draws at
// one distance, in order, are independent: whether a draw is made depends
// only on the draws before it). Tails come from TopLaw (exact binomial).
// Requires: 0 < p < 1, 0 <= alpha <= 1.
GuaranteeTest guaranteeTest(const RunLengths& runs, double p, double alpha);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_HAZARD_H_

// The stake-dependence screen's own counts: each weight list's draws and
// top outcomes per stake bin (WeightScreens::Stakes), how a book counts,
// merges and encodes them, and how its test cuts the bins into tiers. Its
// test and row are in stake_dependence.cc.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_STAKE_DEPENDENCE_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_STAKE_DEPENDENCE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lottery_verifier/audit/screens/screen_codec.h"
#include "tools/lottery_verifier/base/byte_codec.h"

namespace lottery_verifier {

struct WeightScreens;

// The stake bins: a stake below 256 has a bin of its own; a larger one
// shares its bin with the stakes of its bit length and its 8 leading bits
// (a bin's stakes are within 1/128 of each other). Bins are numbered in
// the order of their stakes, below kStakeBins.
inline constexpr std::uint32_t kStakeBins = 7296;
// Returns the bin of `stake`. Requires: stake >= 1.
std::uint32_t stakeBin(std::int64_t stake);

// The draws with a stake in one bin, their top outcomes and the least and
// most stake seen.
struct StakeBin {
  std::uint32_t Bin = 0;
  std::uint64_t Draws = 0;
  std::uint64_t Tops = 0;
  std::int64_t Least = 0;
  std::int64_t Most = 0;

  bool operator==(const StakeBin&) const = default;
};

// A list's bins that hold draws, by bin number. Merging the bins of
// consecutive parts of a ledger gives those of the whole.
struct StakeBins {
  std::vector<StakeBin> Bins;

  // Counts a draw of stake `stake`, a top outcome when `top`.
  // Requires: stake >= 1.
  void Add(std::int64_t stake, bool top);
  // Adds the draws of `other`.
  void Merge(const StakeBins& other);

  bool operator==(const StakeBins&) const = default;
};

// The most tiers a list's draws are cut into.
inline constexpr std::size_t kMaxStakeTiers = 10;

// A tier: the draws of consecutive bins, in the order of their stakes.
struct StakeTier {
  std::uint64_t Draws = 0;
  std::uint64_t Tops = 0;
  std::int64_t Least = 0;  // the least stake of its draws
  std::int64_t Most = 0;   // and the most
  // The mean over its draws of the log middle (logMiddle) of their bin's
  // stakes: its score in the test of trend.
  double Score = 0;

  bool operator==(const StakeTier&) const = default;
};

// Cuts the draws of `bins` (N of them) into tiers by the quantiles of
// their stakes: for each j of 1 to 9, the cut between bins nearest the
// j-th tenth of the draws (where the draws of the bins below it are
// nearest to j N / 10, the lower cut on a tie); the cuts at the ends and
// the same cut twice are dropped. Then, while the smallest tier holds
// fewer than a twentieth of the draws, it joins its neighbour of fewer
// draws (the lower one on a tie). A bin is never split, so a stake held by
// many draws makes a tier of its own or joins one, and there are fewer
// tiers than 10 when stakes are few: one for one bin, none for no draws.
// The tiers depend on the stakes alone, not on the outcomes.
std::vector<StakeTier> stakeTiers(const StakeBins& bins);

// Counts a draw of the list with a stake (line.Stake >= 1).
void countStake(WeightScreens& list, std::int64_t stake, bool top);
// Adds the bins of `later`, the same list's, to `list`'s.
void mergeStakes(WeightScreens& list, const WeightScreens& later);

// The least bytes of a list's bins as encodeStakes writes them: a count.
inline constexpr std::size_t kLeastStakesBytes = kU64Bytes;
// Appends the bins of `list` to `out` (a count of 0 when none), as
// decodeStakes reads them.
void encodeStakes(const WeightScreens& list, ByteWriter& out);
// Reads what encodeStakes wrote into `list`, which has no bins yet; fails
// `in` on bins out of order, empty, or whose stakes are not theirs.
void decodeStakes(ByteReader& in, WeightScreens& list);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_STAKE_DEPENDENCE_H_

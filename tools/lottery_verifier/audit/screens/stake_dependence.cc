// stake-dependence: the top outcome's share of each weight list's draws
// against the stake, cut into tiers by its quantiles, tested for a trend.

#include "tools/lottery_verifier/audit/screens/stake_dependence.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <memory>

#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/trend.h"

namespace lottery_verifier {
namespace {

// The list's bins, made empty when it has none yet.
StakeBins& stakesOf(WeightScreens& list) {
  if (list.Stakes == nullptr) list.Stakes = std::make_unique<StakeBins>();
  return *list.Stakes;
}

// Where bin `bin` is or would go in `bins`.
std::vector<StakeBin>::iterator binAt(std::vector<StakeBin>& bins,
                                      std::uint32_t bin) {
  return std::lower_bound(
      bins.begin(), bins.end(), bin,
      [](const StakeBin& held, std::uint32_t key) { return held.Bin < key; });
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  const std::deque<WeightScreens>& lists = input.Sums.WeightLists();
  if (lists.empty()) return "no unlimited draws";
  const std::size_t before = family.Made();
  bool staked = false;
  for (const WeightScreens& list : lists) {
    if (list.Stakes == nullptr) continue;
    staked = true;
    const std::vector<StakeTier> tiers = stakeTiers(*list.Stakes);
    std::vector<TrendGroup> groups;
    for (const StakeTier& tier : tiers) {
      groups.push_back({tier.Draws, tier.Tops, tier.Score});
    }
    const std::optional<TrendTest> trend = cochranArmitageTest(groups);
    if (!trend) continue;
    ScreenTest made;
    made.Kind = FindingKind::kStakeDependence;
    made.Order = made.Place = list.FirstRecord;
    made.Weights = list.Text.get();
    for (const StakeTier& tier : tiers) {
      made.Count += tier.Draws;
      made.Top += tier.Tops;
    }
    made.Tiers = tiers.size();
    made.Statistic = trend->Z;
    made.P = trend->P;
    made.MinP = 0;  // a continuous law
    family.Tests.push_back(made);
  }
  if (!staked) return "no unlimited draw has a stake";
  if (family.Made() == before) {
    return "no list has two stake tiers that each expect enough top and "
           "other outcomes for a test of trend";
  }
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  finding.Unsigned("draws", test.Count)
      .Unsigned("top", test.Top)
      .Unsigned("tiers", test.Tiers)
      .Raw("z", formatJsonDouble(test.Statistic));
  writePValues(test, finding);
}

}  // namespace

std::uint32_t stakeBin(std::int64_t stake) {
  assert(stake >= 1);
  const auto value = static_cast<std::uint64_t>(stake);
  if (value < 256) return static_cast<std::uint32_t>(value);
  // 8 <= exponent <= 62; the leading 8 bits are 128 to 255.
  const int shift = std::bit_width(value) - 8;
  return static_cast<std::uint32_t>(shift * 128 + (value >> shift));
}

void StakeBins::Add(std::int64_t stake, bool top) {
  const std::uint32_t bin = stakeBin(stake);
  auto at = binAt(Bins, bin);
  if (at == Bins.end() || at->Bin != bin) {
    at = Bins.insert(at, {bin, 0, 0, stake, stake});
  }
  ++at->Draws;
  at->Tops += top ? 1 : 0;
  at->Least = std::min(at->Least, stake);
  at->Most = std::max(at->Most, stake);
}

void StakeBins::Merge(const StakeBins& other) {
  for (const StakeBin& bin : other.Bins) {
    auto at = binAt(Bins, bin.Bin);
    if (at == Bins.end() || at->Bin != bin.Bin) {
      Bins.insert(at, bin);
      continue;
    }
    at->Draws += bin.Draws;
    at->Tops += bin.Tops;
    at->Least = std::min(at->Least, bin.Least);
    at->Most = std::max(at->Most, bin.Most);
  }
}

std::vector<StakeTier> stakeTiers(const StakeBins& bins) {
  std::vector<StakeTier> tiers;
  if (bins.Bins.empty()) return tiers;
  // below[k]: the draws of the bins before bin k, for k up to their count.
  using Wide = unsigned __int128;
  std::vector<Wide> below(bins.Bins.size() + 1);
  for (std::size_t k = 0; k < bins.Bins.size(); ++k) {
    below[k + 1] = below[k] + bins.Bins[k].Draws;
  }
  const Wide total = below.back();
  // Whether the tier ends before bin k: a cut nearest some quantile.
  std::vector<bool> cut(bins.Bins.size() + 1, false);
  for (Wide j = 1; j < kMaxStakeTiers; ++j) {
    // Distances to j N / 10 times 10, exact: |10 below[k] - j N|.
    const Wide target = j * total;
    auto distance = [&](std::size_t k) {
      const Wide scaled = below[k] * kMaxStakeTiers;
      return scaled > target ? scaled - target : target - scaled;
    };
    std::size_t best = 0;
    for (std::size_t k = 1; k < below.size(); ++k) {
      if (distance(k) < distance(best)) best = k;
    }
    cut[best] = true;
  }
  // Each tier's Score sums the bins' draws times their log middle until
  // the tiers are final.
  for (std::size_t k = 0; k < bins.Bins.size(); ++k) {
    const StakeBin& bin = bins.Bins[k];
    if (tiers.empty() || cut[k]) {
      tiers.push_back({0, 0, bin.Least, bin.Most, 0});
    }
    StakeTier& tier = tiers.back();
    tier.Draws += bin.Draws;
    tier.Tops += bin.Tops;
    tier.Most = bin.Most;
    tier.Score +=
        static_cast<double>(bin.Draws) * logMiddle(bin.Least, bin.Most);
  }
  // A tier of less than half a tenth of the draws (a bin between two
  // quantiles' cuts) joins its neighbour of fewer draws, the smallest tier
  // first: by the draws alone, so that the tiers stay independent of the
  // outcomes.
  auto small = [&](const StakeTier& tier) {
    return Wide{tier.Draws} * 2 * kMaxStakeTiers < total;
  };
  while (tiers.size() > 1) {
    std::size_t least = 0;
    for (std::size_t k = 1; k < tiers.size(); ++k) {
      if (tiers[k].Draws < tiers[least].Draws) least = k;
    }
    if (!small(tiers[least])) break;
    const bool left =
        least + 1 == tiers.size() ||
        (least > 0 && tiers[least - 1].Draws <= tiers[least + 1].Draws);
    const std::size_t into = left ? least - 1 : least;
    StakeTier& lower = tiers[into];
    const StakeTier& upper = tiers[into + 1];
    lower.Draws += upper.Draws;
    lower.Tops += upper.Tops;
    lower.Most = upper.Most;
    lower.Score += upper.Score;
    tiers.erase(tiers.begin() + static_cast<std::ptrdiff_t>(into) + 1);
  }
  for (StakeTier& tier : tiers) tier.Score /= static_cast<double>(tier.Draws);
  assert(tiers.size() <= kMaxStakeTiers);
  return tiers;
}

void countStake(WeightScreens& list, std::int64_t stake, bool top) {
  stakesOf(list).Add(stake, top);
}

void mergeStakes(WeightScreens& list, const WeightScreens& later) {
  if (later.Stakes != nullptr) stakesOf(list).Merge(*later.Stakes);
}

void encodeStakes(const WeightScreens& list, ByteWriter& out) {
  if (list.Stakes == nullptr) {
    out.U64(0);
    return;
  }
  out.U64(list.Stakes->Bins.size());
  for (const StakeBin& bin : list.Stakes->Bins) {
    out.U64(bin.Bin);
    out.U64(bin.Draws);
    out.U64(bin.Tops);
    out.I64(bin.Least);
    out.I64(bin.Most);
  }
}

void decodeStakes(ByteReader& in, WeightScreens& list) {
  constexpr std::size_t kBinBytes = 3 * kU64Bytes + 2 * kI64Bytes;
  StakeBins read;
  for (std::uint64_t k = in.Count("stake bin count", kBinBytes);
       in.Ok() && k > 0; --k) {
    StakeBin bin;
    const std::uint64_t number = in.U64("stake bin");
    if (number >= kStakeBins ||
        (!read.Bins.empty() && number <= read.Bins.back().Bin)) {
      in.fail();
    }
    bin.Bin = static_cast<std::uint32_t>(number);
    bin.Draws = in.U64("stake bin draws");
    if (bin.Draws == 0) in.fail();
    bin.Tops = in.U64("stake bin tops");
    if (bin.Tops > bin.Draws) in.fail();
    bin.Least = in.I64("stake bin least");
    if (bin.Least < 1 || stakeBin(bin.Least) != bin.Bin) in.fail();
    bin.Most = in.I64("stake bin most");
    if (bin.Most < std::max<std::int64_t>(bin.Least, 1) ||
        stakeBin(bin.Most) != bin.Bin) {
      in.fail();
    }
    if (!in.Ok()) return;
    read.Bins.push_back(bin);
  }
  if (in.Ok() && !read.Bins.empty()) {
    list.Stakes = std::make_unique<StakeBins>(std::move(read));
  }
}

constinit const ScreenDef kStakeDependenceScreen{
    "stake-dependence", FindingKind::kStakeDependence,
    needsOnly(&ScreenNeeds::Stakes), run, write};

}  // namespace lottery_verifier

// Step 3 of an audit in parts (part_audit.h): the sums of consecutive
// runs of parts, merged in ledger order.

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/parts/part_audit.h"
#include "tools/lottery_verifier/audit/parts/part_format.h"

namespace lottery_verifier {
namespace {

// Adds the periods of a later run of parts, `later`, to `*sum`: their draws
// summed, the first draw the earlier run's where it has one.
void mergePeriods(const std::vector<PeriodDraws>& later,
                  std::vector<PeriodDraws>* sum) {
  std::vector<PeriodDraws> merged;
  merged.reserve(sum->size() + later.size());
  auto a = sum->begin();
  auto b = later.begin();
  while (a != sum->end() || b != later.end()) {
    if (b == later.end() || (a != sum->end() && a->Period < b->Period)) {
      merged.push_back(*a++);
    } else if (a == sum->end() || b->Period < a->Period) {
      merged.push_back(*b++);
    } else {
      merged.push_back({a->Period, a->Draws + b->Draws, a->First});
      ++a;
      ++b;
    }
  }
  *sum = std::move(merged);
}

}  // namespace

Result<std::string> mergePartSums(std::string_view earlier,
                                  std::string_view later) {
  Result<PartSums> into = decodePartSums(earlier);
  if (!into) return into.error();
  PartSums sums = std::move(into).value();
  // The later sums' screens merge as they are read; the rest is small.
  Result<PartSums> read = decodePartSumsInto(later, &sums.Screens);
  if (!read) return read.error();
  PartSums next = std::move(read).value();
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    sums.Counts.Kinds[k] += next.Counts.Kinds[k];
  }
  sums.Counts.Records += next.Counts.Records;
  sums.Counts.Commitments += next.Counts.Commitments;
  sums.UnlimitedDraws += next.UnlimitedDraws;
  std::unordered_map<std::string, std::size_t> tallyOf;
  auto keyOf = [](const Digest& d) {
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
  };
  for (std::size_t k = 0; k < sums.Tallies.size(); ++k) {
    tallyOf.emplace(keyOf(sums.Tallies[k].Fingerprint), k);
  }
  for (UnlimitedTally& tally : next.Tallies) {
    const auto at = tallyOf.find(keyOf(tally.Fingerprint));
    if (at == tallyOf.end()) {
      tallyOf.emplace(keyOf(tally.Fingerprint), sums.Tallies.size());
      sums.Tallies.push_back(std::move(tally));
      continue;
    }
    UnlimitedTally& sum = sums.Tallies[at->second];
    if (sum.Size != tally.Size) {
      return WrapError(kPartsDamaged, Error{"part sums: bad tally entries"});
    }
    for (std::size_t e = 0; e < sum.Size; ++e) sum.Counts[e] += tally.Counts[e];
    mergePeriods(tally.Periods, &sum.Periods);
  }
  std::set<std::int64_t> placed;
  for (const auto& [issueID, bins] : sums.Positions) placed.insert(issueID);
  for (const auto& [issueID, bins] : next.Positions) {
    if (placed.insert(issueID).second) {
      sums.Positions.emplace_back(issueID, bins);
    }
  }
  return encodePartSums(sums);
}

}  // namespace lottery_verifier

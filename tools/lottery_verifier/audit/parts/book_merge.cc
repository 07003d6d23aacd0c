// Step 3 of an audit in parts (part_audit.h): the book of consecutive
// runs of parts, merged in ledger order.

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "tools/lottery_verifier/audit/parts/part_audit.h"
#include "tools/lottery_verifier/audit/parts/part_format.h"

namespace lottery_verifier {

// Decodes the earlier book whole and folds the later one into it, so the order of the arguments
// matters: lists already known keep their place, new ones follow, and the result is encoded again.
Result<std::string> mergeBooks(std::string_view earlier,
                               std::string_view later) {
  Result<PartBook> into = decodeBook(earlier);
  if (!into) return into.error();
  PartBook book = std::move(into).value();
  // The later book's screens merge as they are read; the rest is small.
  Result<PartBook> read = decodeBookInto(later, &book.Screens);
  // The merge of the screens may have begun when this fails, but `book` is local, so no
  // half-merged book gets out.
  if (!read) return read.error();
  PartBook next = std::move(read).value();
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    book.Counts.Kinds[k] += next.Counts.Kinds[k];
  }
  book.Counts.Records += next.Counts.Records;
  book.Counts.Commitments += next.Counts.Commitments;
  book.UnlimitedDraws += next.UnlimitedDraws;
  // Holds indexes, not pointers, because push_back below may move the tallies.
  std::unordered_map<std::string, std::size_t> tallyOf;
  auto keyOf = [](const Digest& d) {
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
  };
  for (std::size_t k = 0; k < book.Tallies.size(); ++k) {
    tallyOf.emplace(keyOf(book.Tallies[k].Fingerprint), k);
  }
  for (UnlimitedTally& tally : next.Tallies) {
    const auto at = tallyOf.find(keyOf(tally.Fingerprint));
    if (at == tallyOf.end()) {
      // The index is taken before the push: with three tallies held, a new one gets 3.
      tallyOf.emplace(keyOf(tally.Fingerprint), book.Tallies.size());
      book.Tallies.push_back(std::move(tally));
      continue;
    }
    UnlimitedTally& sum = book.Tallies[at->second];
    // Adding tables of unequal size entry by entry would run past the shorter one.
    if (sum.Size != tally.Size) {
      return WrapError(kPartsDamaged, Error{"book: bad tally entries"});
    }
    for (std::size_t e = 0; e < sum.Size; ++e) sum.Counts[e] += tally.Counts[e];
  }
  std::set<std::int64_t> placed;
  for (const auto& [issueID, bins] : book.Positions) placed.insert(issueID);
  for (const auto& [issueID, bins] : next.Positions) {
    // The first bins of an issue stand: issues 7 and 9 followed by 9 and 12 give 7, 9, 12, with
    // the earlier bins of 9.
    if (placed.insert(issueID).second) {
      book.Positions.emplace_back(issueID, bins);
    }
  }
  return encodeBook(book);
}

}  // namespace lottery_verifier

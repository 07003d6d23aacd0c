// The screens' counts per player and list of one kind, in one flat
// open-addressing table: a ledger may name millions of players, and each
// record of theirs finds its entry here. The entries are the screens' own
// records (a weight list's player, a pool list's player), a table each.
//
// Invariants: the entries stay where they were made; the index holds each
// entry's number (from 1) and has a power-of-two size at least twice the
// entries, so that a probe always meets an empty place. An entry's probe
// starts at a mix of its player and its list's key (see AddList), so that
// the entries of one player of many lists, or of many players of one list,
// spread over the index as those of distinct players do. Not for use by
// several threads at once.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_USER_TABLE_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_USER_TABLE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/lottery_verifier/base/int_hash.h"
#include "tools/lottery_verifier/verify/huge_pages.h"

namespace lottery_verifier {

// The kinds of list a player draws from: each kind has its lists of its
// own in the ScreenCounts, numbered from 0.
enum class ListKind : std::uint8_t { kWeights, kPool };

// A list of the ScreenCounts: its kind and its number among the lists of that
// kind. Ordered weight lists first, then by number.
struct ListRef {
  ListKind Kind = ListKind::kWeights;
  std::uint32_t Index = 0;

  auto operator<=>(const ListRef&) const = default;
};

// What UserTable::Prefetch fetches: the index place, or the entries it
// names.
enum class TableAhead { kIndex, kEntry };

// A table of entries of type Entry, one per player and list: Entry has
// members UserID (std::int64_t) and ListIndex (std::uint32_t, the list's
// number among the table's lists), and an entry of zero bytes is one of
// zero counts (Find makes entries by zeroing them).
template <typename Entry>
class UserTable {
 public:
  UserTable()
      : index_(allocateZeroed<std::uint32_t>(kInitialPlaces)),
        places_(kInitialPlaces) {}

  // Names the list `list` by `key`: 64 bits that tell lists apart, as the
  // first bytes of the list's fingerprint do. Find and Prefetch place a
  // player's entry of the list by the player and this key. Requires: `list`
  // is the next list, counted from 0.
  void AddList([[maybe_unused]] std::uint32_t list, std::uint64_t key) {
    assert(list == keys_.size());
    keys_.push_back(key);
  }

  // Returns the entry of (userID, list), made with zero counts when new.
  // The reference stays valid while the table lives.
  // Requires: `list` was added (AddList); fewer than 2^32 - 1 entries.
  Entry& Find(std::int64_t userID, std::uint32_t list) {
    std::uint32_t& place = probe(userID, list);
    if (place != 0) return entry(place - 1);
    if (size_ % kChunk == 0) {
      chunks_.push_back(allocateZeroed<Entry>(kChunk));
    }
    Entry& made = entry(size_);
    made.UserID = userID;
    made.ListIndex = list;
    place = static_cast<std::uint32_t>(++size_);
    if (2 * size_ > places_) grow();
    return made;
  }

  std::size_t Size() const { return size_; }

  // The index places that Find has visited, over all its calls: at most a
  // few per call on average, whatever players and lists the entries are of.
  std::uint64_t Probes() const { return probes_; }

  // Starts fetching the place where the entry of `userID` and the list of
  // key `listKey` (as given to AddList) is looked up first (kIndex), or the
  // entry that place names (kEntry), a few records before Find asks for it;
  // changes nothing.
  using Ahead = TableAhead;
  void Prefetch(std::int64_t userID, std::uint64_t listKey, Ahead what) const {
    const std::uint32_t* place = &index_[hash(userID, listKey) & (places_ - 1)];
    if (what == Ahead::kIndex) {
      __builtin_prefetch(place);
      return;
    }
    // The entries of the first two places of the probe (a collision is
    // common at half load), each of which may span two cache lines. Read as
    // volatile: a prefetch whose address comes from a plain load may be
    // dropped by the compiler.
    const std::size_t at = static_cast<std::size_t>(place - index_.get());
    for (std::size_t k = 0; k < kProbesAhead; ++k) {
      const std::uint32_t number = *static_cast<const volatile std::uint32_t*>(
          &index_[(at + k) & (places_ - 1)]);
      if (number == 0) break;
      const auto* bytes = reinterpret_cast<const char*>(&entry(number - 1));
      __builtin_prefetch(bytes);
      __builtin_prefetch(bytes + sizeof(Entry) - 1);
    }
  }

  // The bytes the table holds: its entries and its index.
  std::size_t Bytes() const {
    return chunks_.size() * kChunk * sizeof(Entry) +
           places_ * sizeof(std::uint32_t);
  }

  // The entry made `k`-th, from 0. Requires: k < Size().
  const Entry& At(std::size_t k) const {
    assert(k < size_);
    return entry(k);
  }

  // Calls visit(const Entry&) for each entry in the order they were
  // made.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (std::size_t k = 0; k < size_; ++k) visit(entry(k));
  }

 private:
  static constexpr std::size_t kInitialPlaces = 64;
  // The places of a probe whose entries are fetched ahead.
  static constexpr std::size_t kProbesAhead = 2;

  // Where the probe of a player's entry of a list starts: the player mixed,
  // then mixed again with the list's key, so that neither a player of many
  // lists nor a list of many players has its entries start near each other.
  static std::uint64_t hash(std::int64_t userID, std::uint64_t listKey) {
    const std::uint64_t user = hashInteger(static_cast<std::uint64_t>(userID));
    return hashInteger(user ^ listKey);
  }

  // The index place of (userID, list): its entry's number from 1, or 0
  // where it would go.
  std::uint32_t& probe(std::int64_t userID, std::uint32_t list) {
    const std::size_t mask = places_ - 1;
    for (std::size_t at = hash(userID, keys_[list]) & mask;;
         at = (at + 1) & mask) {
      ++probes_;
      std::uint32_t& place = index_[at];
      if (place == 0) return place;
      const Entry& found = entry(place - 1);
      if (found.UserID == userID && found.ListIndex == list) return place;
    }
  }

  void grow() {
    const std::uint64_t probes = probes_;  // Find's alone are counted
    places_ *= 2;
    index_ = allocateZeroed<std::uint32_t>(places_);
    for (std::size_t k = 0; k < size_; ++k) {
      probe(entry(k).UserID, entry(k).ListIndex) =
          static_cast<std::uint32_t>(k + 1);
    }
    probes_ = probes;
  }

  // Entries in chunks of kChunk (about 2 MiB, to be held in huge pages
  // where the system gives them), which never move.
  static constexpr std::size_t kChunk = 8192;
  Entry& entry(std::size_t k) const { return chunks_[k / kChunk][k % kChunk]; }

  std::vector<ZeroedArray<Entry>> chunks_;
  std::size_t size_ = 0;
  std::vector<std::uint64_t> keys_;  // by list: AddList's keys
  std::uint64_t probes_ = 0;
  ZeroedArray<std::uint32_t> index_;
  std::size_t places_;  // in index_
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_USER_TABLE_H_

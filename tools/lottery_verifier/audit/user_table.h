// The screens' counts per player and list (or ichiban issue), in one flat
// open-addressing table: a ledger may name millions of players, and each
// record of theirs finds its entry here.
//
// Invariants: the entries stay where they were made; the index holds each
// entry's number (from 1) and has a power-of-two size at least twice the
// entries, so that a probe always meets an empty place. Not for use by
// several threads at once.

#ifndef LOTTERY_VERIFIER_AUDIT_USER_TABLE_H_
#define LOTTERY_VERIFIER_AUDIT_USER_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace lottery_verifier {

// What the screens count for one player and one list.
struct UserCounts {
  std::int64_t UserID = 0;
  // The list's index in the ScreenBook: a weight list's, or with kPoolClass
  // set a pool list's.
  std::uint32_t Class = 0;
  // Weight list: whether a top outcome ended the lead. Pool list: whether
  // the claims so far are one run (see Lead).
  bool Topped = false;
  std::uint64_t First = 0;  // the first record, packPlace
  std::uint64_t Draws = 0;
  std::uint64_t Tops = 0;
  // Weight list: the draws up to and with the first top outcome (all of
  // them when none was top), and those after the last top outcome.
  // Pool list: the player's claims fall in runs of consecutive claims in
  // one issue; Lead holds the first run and Tail the last, each as its
  // issue's index (high 32 bits) and its length (low 32 bits).
  std::uint64_t Lead = 0;
  std::uint64_t Tail = 0;
};

inline constexpr std::uint32_t kPoolClass = std::uint32_t{1} << 31;

class UserTable {
 public:
  UserTable() : index_(kInitialPlaces) {}

  // Returns the entry of (userID, cls), made with zero counts when new.
  // The reference stays valid while the table lives.
  // Requires: fewer than 2^32 - 1 entries.
  UserCounts& Find(std::int64_t userID, std::uint32_t cls) {
    std::uint32_t& place = probe(userID, cls);
    if (place != 0) return entries_[place - 1];
    UserCounts& entry = entries_.emplace_back();
    entry.UserID = userID;
    entry.Class = cls;
    place = static_cast<std::uint32_t>(entries_.size());
    if (2 * entries_.size() > index_.size()) grow();
    return entry;
  }

  std::size_t Size() const { return entries_.size(); }

  // Starts fetching the place where the entries of `userID` are looked up
  // first (kIndex), or the entry that place names (kEntry), a few records
  // before Find asks for it; changes nothing.
  enum class Ahead { kIndex, kEntry };
  void Prefetch(std::int64_t userID, Ahead what) const {
    const std::uint32_t* place = &index_[hash(userID) & (index_.size() - 1)];
    if (what == Ahead::kIndex) {
      __builtin_prefetch(place);
    } else if (*place != 0) {
      __builtin_prefetch(&entries_[*place - 1]);
    }
  }

  // The bytes the table holds: its entries and its index.
  std::size_t Bytes() const {
    return entries_.size() * sizeof(UserCounts) +
           index_.capacity() * sizeof(std::uint32_t);
  }

  // Calls visit(const UserCounts&) for each entry in the order they were
  // made.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const UserCounts& entry : entries_) visit(entry);
  }

 private:
  static constexpr std::size_t kInitialPlaces = 64;

  // A player's entries start their probes at one place, so that a record's
  // entry can be fetched ahead knowing its player alone.
  static std::uint64_t hash(std::int64_t userID) {
    // splitmix64's finisher.
    std::uint64_t z = static_cast<std::uint64_t>(userID) * 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  // The index place of (userID, cls): its entry's number from 1, or 0 where
  // it would go.
  std::uint32_t& probe(std::int64_t userID, std::uint32_t cls) {
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = hash(userID) & mask;; at = (at + 1) & mask) {
      std::uint32_t& place = index_[at];
      if (place == 0) return place;
      const UserCounts& entry = entries_[place - 1];
      if (entry.UserID == userID && entry.Class == cls) return place;
    }
  }

  void grow() {
    index_.assign(index_.size() * 2, 0);
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      probe(entries_[k].UserID, entries_[k].Class) =
          static_cast<std::uint32_t>(k + 1);
    }
  }

  std::deque<UserCounts> entries_;  // never move
  std::vector<std::uint32_t> index_;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_USER_TABLE_H_

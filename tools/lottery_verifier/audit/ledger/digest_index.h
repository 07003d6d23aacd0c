// An index from distinct digests (a list's fingerprint) to their numbers,
// 0, 1, ... in the order they were added, for tables that keep a record per
// distinct list: 4 to 8 bytes a digest beside the caller's own copy of it.
//
// Invariants: the caller keeps the digest of each number and hands the
// index a way to read it (digestOf); the index holds each number plus 1 at
// a place of a power-of-two table at most half full, found by linear
// probing from the digest's first 8 bytes (digests are hashes already).
// Not for use by several threads at once but for its const members.

#ifndef LOTTERY_VERIFIER_AUDIT_LEDGER_DIGEST_INDEX_H_
#define LOTTERY_VERIFIER_AUDIT_LEDGER_DIGEST_INDEX_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"

namespace lottery_verifier {

class DigestIndex {
 public:
  // Returns the number of `digest` and false when it was added before;
  // otherwise adds it as number Size() and returns that and true. digestOf(k)
  // returns the digest of number k (for k < Size(), as the caller keeps it).
  // Requires: fewer than 2^32 - 1 digests.
  template <typename DigestOf>
  std::pair<std::size_t, bool> FindOrAdd(const Digest& digest,
                                         const DigestOf& digestOf) {
    if (2 * (size_ + 1) > places_.size()) grow(digestOf);
    std::uint32_t& place = probe(digest, digestOf);
    if (place != 0) return {place - 1, false};
    place = static_cast<std::uint32_t>(++size_);
    return {size_ - 1, true};
  }

  // Returns the number of `digest`, or nothing (false) when it was never
  // added.
  template <typename DigestOf>
  std::pair<std::size_t, bool> Find(const Digest& digest,
                                    const DigestOf& digestOf) const {
    if (places_.empty()) return {0, false};
    const std::size_t mask = places_.size() - 1;
    for (std::size_t at = start(digest) & mask;; at = (at + 1) & mask) {
      const std::uint32_t place = places_[at];
      if (place == 0) return {0, false};
      if (digestOf(place - 1) == digest) return {place - 1, true};
    }
  }

  std::size_t Size() const { return size_; }

 private:
  static std::uint64_t start(const Digest& digest) {
    std::uint64_t key;
    std::memcpy(&key, digest.data(), sizeof key);
    return key;
  }

  template <typename DigestOf>
  std::uint32_t& probe(const Digest& digest, const DigestOf& digestOf) {
    const std::size_t mask = places_.size() - 1;
    for (std::size_t at = start(digest) & mask;; at = (at + 1) & mask) {
      std::uint32_t& place = places_[at];
      if (place == 0 || digestOf(place - 1) == digest) return place;
    }
  }

  template <typename DigestOf>
  void grow(const DigestOf& digestOf) {
    places_.assign(places_.empty() ? 16 : 2 * places_.size(), 0);
    const std::size_t mask = places_.size() - 1;
    for (std::size_t k = 0; k < size_; ++k) {
      std::size_t at = start(digestOf(k)) & mask;
      while (places_[at] != 0) at = (at + 1) & mask;
      places_[at] = static_cast<std::uint32_t>(k + 1);
    }
  }

  std::vector<std::uint32_t> places_;  // number + 1, or 0 for none
  std::size_t size_ = 0;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LEDGER_DIGEST_INDEX_H_

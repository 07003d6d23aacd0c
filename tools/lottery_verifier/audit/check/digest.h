// The 16-byte digests that name a draw or a reward list wherever the audit
// compares records, and the hash that keys tables by them.

#ifndef LOTTERY_VERIFIER_AUDIT_CHECK_DIGEST_H_
#define LOTTERY_VERIFIER_AUDIT_CHECK_DIGEST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lottery_verifier {

// A 16-byte digest naming a draw or a reward list in the comparisons.
using Digest = std::array<std::uint8_t, 16>;

// The hash of a digest for unordered containers: its first bytes, read in
// the machine's order. Digests are hashes already, so equal digests hash
// alike and different ones spread as well as their bytes do.
struct DigestHash {
  std::size_t operator()(const Digest& digest) const {
    std::size_t hash;
    std::memcpy(&hash, digest.data(), sizeof hash);
    return hash;
  }
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_CHECK_DIGEST_H_

// Hashes of integers for the audit's tables and for spreading keys over
// buckets: the same bits in every process and on every machine.

#ifndef LOTTERY_VERIFIER_BASE_INT_HASH_H_
#define LOTTERY_VERIFIER_BASE_INT_HASH_H_

#include <cstdint>

namespace lottery_verifier {

// 2^64 divided by the golden ratio, odd: multiplying by it is a bijection
// of 64-bit words that spreads consecutive keys over the high bits.
inline constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15u;

// Returns `key` times kGoldenGamma (Fibonacci hashing): cheap, and its
// high bits are well spread for consecutive keys; its low bits are not.
constexpr std::uint64_t fibonacciHash(std::uint64_t key) {
  return key * kGoldenGamma;
}

// splitmix64's finisher: a bijection in which every bit of the result
// depends on every bit of `z`.
constexpr std::uint64_t mixBits(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// Returns a hash of `key` whose every bit depends on every bit of the key
// (splitmix64's step): for tables indexed by low bits, and for buckets.
constexpr std::uint64_t hashInteger(std::uint64_t key) {
  return mixBits(fibonacciHash(key));
}

// Returns `seed` with `part` mixed in, so that a sequence of parts hashes
// by its values and their order.
constexpr std::uint64_t combineHash(std::uint64_t seed, std::uint64_t part) {
  return seed ^ (part + kGoldenGamma + (seed << 6) + (seed >> 2));
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_BASE_INT_HASH_H_

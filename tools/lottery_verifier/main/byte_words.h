// Tests on eight bytes at once, for scanning the plain runs of JSON text a
// word at a time.

#ifndef LOTTERY_VERIFIER_MAIN_BYTE_WORDS_H_
#define LOTTERY_VERIFIER_MAIN_BYTE_WORDS_H_

#include <cstdint>
#include <cstring>

namespace lottery_verifier {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080;

// Returns the eight bytes at `p` as one word (in the machine's order).
inline std::uint64_t loadWord(const void* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// True when some byte of `word` is below `bound`. Requires: bound <= 128.
inline bool hasByteBelow(std::uint64_t word, std::uint8_t bound) {
  return ((word - kByteOnes * bound) & ~word & kByteHighs) != 0;
}

// True when some byte of `word` equals `byte`.
inline bool hasByte(std::uint64_t word, std::uint8_t byte) {
  return hasByteBelow(word ^ (kByteOnes * byte), 1);
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_MAIN_BYTE_WORDS_H_

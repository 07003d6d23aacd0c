// Byte scanning: the classes of single bytes met in JSON text, tests on
// eight bytes at once, for scanning its plain runs a word at a time, and a
// scan of plain string bytes sixteen at a time where the machine has SSE2.

#ifndef LOTTERY_VERIFIER_TEXT_BYTE_WORDS_H_
#define LOTTERY_VERIFIER_TEXT_BYTE_WORDS_H_

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lottery_verifier {

// True for the four bytes JSON counts as white space: blank, tab, line
// feed, carriage return. Most bytes met are above the blank: one comparison
// decides for them.
constexpr bool isJsonSpace(char c) {
  return static_cast<unsigned char>(c) <= ' ' &&
         (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// True for '0' to '9'.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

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

// Returns the end of the run of plain string bytes that starts at `p`:
// printable ASCII other than the quote and the backslash, the bytes a JSON
// string holds as they are. Reads nothing at or past `end`.
inline const char* skipPlainStringBytes(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed, the bytes from 0x80 up are below 0x20 too.
    const __m128i stops =
        _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                  _mm_cmpeq_epi8(bytes, backslash)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops))) {
      return p + std::countr_zero(mask);
    }
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const std::uint64_t word = loadWord(p);
    if ((word & kByteHighs) != 0 || hasByteBelow(word, 0x20) ||
        hasByte(word, '"') || hasByte(word, '\\')) {
      break;
    }
    p += 8;
  }
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
  }
  return p;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TEXT_BYTE_WORDS_H_

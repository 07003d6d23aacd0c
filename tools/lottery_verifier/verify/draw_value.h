// The keyed draw value: the one source of chance of every draw.

#ifndef LOTTERY_VERIFIER_VERIFY_DRAW_VALUE_H_
#define LOTTERY_VERIFIER_VERIFY_DRAW_VALUE_H_

#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string_view>

namespace lottery_verifier {

// Returns the draw value in [0, bound) of a message whose DrawKey::Prefix
// is `prefix`: prefix % bound, what DrawKey::Draw gives, for a caller that
// computes many prefixes at once (MultiBufferDraws). Requires: bound >= 1.
inline std::uint64_t drawValueOfPrefix(std::uint64_t prefix,
                                       std::uint64_t bound) {
  assert(bound >= 1);
  return prefix % bound;
}

// An HMAC-SHA-256 key whose inner and outer hash states are prepared once,
// so that each message costs two SHA-256 blocks (messages up to 55 bytes).
// Immutable after construction; safe to share between threads.
class DrawKey {
 public:
  // Accepts a key of any length; one longer than 64 bytes is hashed first.
  explicit DrawKey(std::span<const std::uint8_t> seedKey);
#ifdef __EMSCRIPTEN__
  ~DrawKey();  // releases the page's prepared HMAC
  DrawKey(const DrawKey&) = delete;
  DrawKey& operator=(const DrawKey&) = delete;
#endif

  // Returns the first eight bytes of HMAC-SHA-256(key, message), big-endian.
  std::uint64_t Prefix(std::string_view message) const;

  // Returns drawValueOfPrefix(Prefix(message), bound). Requires: bound >= 1.
  std::uint64_t Draw(std::string_view message, std::uint64_t bound) const {
    return drawValueOfPrefix(Prefix(message), bound);
  }

  // The 64-byte key block (the key, or its digest, padded with zeros) from
  // which the inner and outer states are derived.
  const std::array<std::uint8_t, 64>& KeyBlock() const { return keyBlock_; }

 private:
  std::array<std::uint8_t, 64> keyBlock_{};
#ifdef __EMSCRIPTEN__
  // Names the keyed HMAC that the page's hash library prepared.
  int handle_ = 0;
#else
  // SHA-256 chaining values after the ipad and opad blocks.
  std::array<std::uint32_t, 8> inner_{};
  std::array<std::uint32_t, 8> outer_{};
#endif
};

// Returns a keyed pseudo-random number in [0, bound): the first eight bytes
// of HMAC-SHA-256(seedKey, message), read big-endian, modulo bound.
// Equal inputs give equal results; nothing is kept between calls.
// Requires: bound >= 1.
std::uint64_t drawValue(std::span<const std::uint8_t> seedKey,
                        std::string_view message, std::uint64_t bound);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_DRAW_VALUE_H_

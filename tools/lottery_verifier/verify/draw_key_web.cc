// DrawKey for the WebAssembly build: HMAC-SHA-256 comes from the page's
// hash library (web/src/draw_keys.js), which keeps the keyed state of each
// key and is reached through the functions imported below.

#include <cstddef>
#include <cstdint>

#include "tools/lottery_verifier/verify/draw_value.h"

extern "C" {

// Prepares HMAC-SHA-256 keyed with key[0, size), writes the 64-byte key
// block (the key, or its SHA-256 digest, padded with zeros) to `block` and
// returns a handle to the prepared state.
int lv_draw_key_prepare(const std::uint8_t* key, std::size_t size,
                        std::uint8_t* block);

// Returns bytes 0-3 of HMAC-SHA-256(key of `handle`, message[0, size)) read
// big-endian, and stores bytes 4-7 read the same way in *low.
std::uint32_t lv_draw_key_prefix(int handle, const char* message,
                                 std::size_t size, std::uint32_t* low);

// Frees the state of `handle`.
void lv_draw_key_release(int handle);

}  // extern "C"

namespace lottery_verifier {

DrawKey::DrawKey(std::span<const std::uint8_t> seedKey)
    : handle_(lv_draw_key_prepare(seedKey.data(), seedKey.size(),
                                  keyBlock_.data())) {}

DrawKey::~DrawKey() { lv_draw_key_release(handle_); }

std::uint64_t DrawKey::Prefix(std::string_view message) const {
  std::uint32_t low = 0;
  const std::uint32_t high =
      lv_draw_key_prefix(handle_, message.data(), message.size(), &low);
  return static_cast<std::uint64_t>(high) << 32 | low;
}

std::uint64_t drawValue(std::span<const std::uint8_t> seedKey,
                        std::string_view message, std::uint64_t bound) {
  return DrawKey(seedKey).Draw(message, bound);
}

}  // namespace lottery_verifier

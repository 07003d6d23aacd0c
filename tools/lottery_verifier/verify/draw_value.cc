#include "tools/lottery_verifier/verify/draw_value.h"

// The low-level SHA-256 calls give direct access to the compression
// function, which HMAC with prepared states needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cassert>
#include <cstring>
#include <type_traits>
#include <vector>

namespace lottery_verifier {
namespace {

constexpr std::size_t kShaBlockBytes = 64;

// The chaining value is copied in and out of SHA256_CTX's `h` as eight
// 32-bit words in the order of the algorithm's working variables a to h.
using ChainingValue = std::array<std::uint32_t, 8>;
static_assert(std::is_same_v<std::remove_extent_t<decltype(SHA256_CTX::h)>,
                             std::uint32_t>);
static_assert(std::extent_v<decltype(SHA256_CTX::h)> == 8);
static_assert(sizeof(SHA256_CTX::h) == sizeof(ChainingValue));
static_assert(SHA256_CBLOCK == kShaBlockBytes);

// Runs the compression function over the padded blocks of `data`, as the
// tail of a message whose first `prefixBytes` bytes were already hashed
// into `state`; returns the final chaining value.
ChainingValue finish(const ChainingValue& state, std::size_t prefixBytes,
                     std::span<const std::uint8_t> data) {
  SHA256_CTX ctx;
  std::memcpy(ctx.h, state.data(), sizeof ctx.h);
  std::uint8_t stackBuffer[2 * kShaBlockBytes];
  std::vector<std::uint8_t> heapBuffer;
  std::size_t padded =
      (data.size() + 9 + kShaBlockBytes - 1) / kShaBlockBytes * kShaBlockBytes;
  std::uint8_t* buffer = stackBuffer;
  if (padded > sizeof stackBuffer) {
    heapBuffer.resize(padded);
    buffer = heapBuffer.data();
  }
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  std::memset(buffer + data.size(), 0, padded - data.size());
  buffer[data.size()] = 0x80;
  std::uint64_t bits = (prefixBytes + data.size()) * 8;
  for (int i = 0; i < 8; ++i) {
    buffer[padded - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  for (std::size_t at = 0; at < padded; at += kShaBlockBytes) {
    SHA256_Transform(&ctx, buffer + at);
  }
  ChainingValue out;
  std::memcpy(out.data(), ctx.h, sizeof ctx.h);
  return out;
}

ChainingValue compressBlock(const std::array<std::uint8_t, 64>& block,
                            std::uint8_t pad) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  std::uint8_t padded[kShaBlockBytes];
  for (std::size_t i = 0; i < kShaBlockBytes; ++i) padded[i] = block[i] ^ pad;
  SHA256_Transform(&ctx, padded);
  ChainingValue out;
  std::memcpy(out.data(), ctx.h, sizeof ctx.h);
  return out;
}

}  // namespace

DrawKey::DrawKey(std::span<const std::uint8_t> seedKey) {
  if (seedKey.size() > kShaBlockBytes) {
    // The one-call SHA256() would set up OpenSSL's providers on first use,
    // which costs more than a whole small draw; these calls do not.
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, seedKey.data(), seedKey.size());
    SHA256_Final(keyBlock_.data(), &ctx);
  } else if (!seedKey.empty()) {
    std::memcpy(keyBlock_.data(), seedKey.data(), seedKey.size());
  }
  inner_ = compressBlock(keyBlock_, 0x36);
  outer_ = compressBlock(keyBlock_, 0x5c);
}

std::uint64_t DrawKey::Prefix(std::string_view message) const {
  ChainingValue innerHash = finish(
      inner_, kShaBlockBytes,
      {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
  std::uint8_t digest[32];
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b) {
      digest[4 * i + b] =
          static_cast<std::uint8_t>(innerHash[i] >> (24 - 8 * b));
    }
  }
  ChainingValue mac = finish(outer_, kShaBlockBytes, digest);
  return static_cast<std::uint64_t>(mac[0]) << 32 | mac[1];
}

std::uint64_t drawValue(std::span<const std::uint8_t> seedKey,
                        std::string_view message, std::uint64_t bound) {
  assert(bound >= 1);
  return DrawKey(seedKey).Draw(message, bound);
}

}  // namespace lottery_verifier

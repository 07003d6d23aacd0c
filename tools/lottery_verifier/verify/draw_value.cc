#include "tools/lottery_verifier/verify/draw_value.h"

// The low-level SHA-256 calls give direct access to the compression
// function, which HMAC with prepared states needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>
#include <vector>

namespace lottery_verifier {
namespace {

constexpr std::size_t kBlock = 64;

// Runs the compression function over the padded blocks of `data`, as the
// tail of a message whose first `prefixBytes` bytes were already hashed
// into `state`; returns the final chaining value.
std::array<std::uint32_t, 8> finish(const std::array<std::uint32_t, 8>& state,
                                    std::size_t prefixBytes,
                                    std::span<const std::uint8_t> data) {
  SHA256_CTX ctx;
  std::memcpy(ctx.h, state.data(), sizeof ctx.h);
  std::uint8_t stackBuffer[2 * kBlock];
  std::vector<std::uint8_t> heapBuffer;
  std::size_t padded = (data.size() + 9 + kBlock - 1) / kBlock * kBlock;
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
  for (std::size_t at = 0; at < padded; at += kBlock) {
    SHA256_Transform(&ctx, buffer + at);
  }
  std::array<std::uint32_t, 8> out;
  std::memcpy(out.data(), ctx.h, sizeof ctx.h);
  return out;
}

std::array<std::uint32_t, 8> compressBlock(
    const std::array<std::uint8_t, 64>& block, std::uint8_t pad) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  std::uint8_t padded[kBlock];
  for (std::size_t i = 0; i < kBlock; ++i) padded[i] = block[i] ^ pad;
  SHA256_Transform(&ctx, padded);
  std::array<std::uint32_t, 8> out;
  std::memcpy(out.data(), ctx.h, sizeof ctx.h);
  return out;
}

}  // namespace

DrawKey::DrawKey(std::span<const std::uint8_t> seedKey) {
  if (seedKey.size() > kBlock) {
    SHA256(seedKey.data(), seedKey.size(), keyBlock_.data());
  } else if (!seedKey.empty()) {
    std::memcpy(keyBlock_.data(), seedKey.data(), seedKey.size());
  }
  inner_ = compressBlock(keyBlock_, 0x36);
  outer_ = compressBlock(keyBlock_, 0x5c);
}

std::uint64_t DrawKey::Prefix(std::string_view message) const {
  std::array<std::uint32_t, 8> innerHash = finish(
      inner_, kBlock,
      {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
  std::uint8_t digest[32];
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b) {
      digest[4 * i + b] =
          static_cast<std::uint8_t>(innerHash[i] >> (24 - 8 * b));
    }
  }
  std::array<std::uint32_t, 8> mac = finish(outer_, kBlock, digest);
  return static_cast<std::uint64_t>(mac[0]) << 32 | mac[1];
}

std::uint64_t drawValue(std::span<const std::uint8_t> seedKey,
                        std::string_view message, std::uint64_t bound) {
  return DrawKey(seedKey).Draw(message, bound);
}

}  // namespace lottery_verifier

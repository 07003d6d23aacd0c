// The sizes of what ByteWriter writes, named, so that a decoder of the
// screens' counts bounds each count it reads by the least bytes of the
// items it counts, summed from these rather than counted by hand.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_CODEC_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_CODEC_H_

#include <cstddef>
#include <cstdint>

#include "tools/lottery_verifier/audit/check/line_check.h"

namespace lottery_verifier {

// U64, I64 and F64 write 8 bytes, as does the length before Bytes' bytes.
inline constexpr std::size_t kU64Bytes = sizeof(std::uint64_t);
inline constexpr std::size_t kI64Bytes = sizeof(std::int64_t);
inline constexpr std::size_t kF64Bytes = sizeof(double);
inline constexpr std::size_t kLengthBytes = kU64Bytes;
// Bool writes one byte.
inline constexpr std::size_t kBoolBytes = 1;
// Fixed writes its bytes alone.
inline constexpr std::size_t kDigestBytes = sizeof(Digest);

static_assert(kU64Bytes == 8 && kI64Bytes == 8 && kF64Bytes == 8);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_CODEC_H_

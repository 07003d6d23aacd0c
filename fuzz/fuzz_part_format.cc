// Fuzzes the decoders of what the parts of an audit hand each other: the
// first byte picks the kind of piece (part sums, logs, prelude, coverage),
// the rest is the piece. A decoder reads no byte past its input (the
// sanitizers check), fails with the parts' message, and what it accepts
// encodes to a piece that decodes again to the same encoding.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/audit/parts/part_format.h"

namespace lv = lottery_verifier;

namespace {

// Whether `error` begins with the words of every decoder's message.
bool isPartsMessage(const lv::Error& error) {
  return error.Message.starts_with(std::string(lv::kPartsDamaged) + ": ");
}

// Decodes `bytes`; when they are accepted, encodes the piece, decodes that
// and checks that it encodes to the same bytes.
template <typename Decode, typename Encode>
void roundTrip(std::string_view bytes, Decode decode, Encode encode) {
  auto decoded = decode(bytes);
  if (!decoded) {
    if (!isPartsMessage(decoded.error())) std::abort();
    return;
  }
  const std::string once = encode(decoded.value());
  auto again = decode(once);
  if (!again || encode(again.value()) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1,
                               size - 1);
  switch (data[0] % 4) {
    case 0:
      roundTrip(bytes, lv::decodePartSums,
                [](const lv::PartSums& s) { return lv::encodePartSums(s); });
      if (auto counts = lv::decodePartSumsCounts(bytes);
          !counts && !isPartsMessage(counts.error())) {
        std::abort();
      }
      break;
    case 1:
      roundTrip(bytes, lv::decodeLogs,
                [](const lv::PartLogs& l) { return lv::encodeLogs(l); });
      break;
    case 2:
      roundTrip(bytes, lv::decodePrelude,
                [](const lv::Prelude& p) { return lv::encodePrelude(p); });
      break;
    default:
      roundTrip(bytes, lv::decodeCoverage, [](const lv::CoverageList& c) {
        return lv::encodeCoverage(c);
      });
      break;
  }
  return 0;
}

// Fuzzes the hex decoder: the bytes it gives re-encode to the text's prefix
// (ignoring letter case), and it fails exactly when the text is not all hex.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/lottery_verifier/verify/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lottery_verifier::HexDecoding got = lottery_verifier::decodeHex(text);
  std::string again = lottery_verifier::encodeHex(got.Bytes);
  if (again.size() > text.size()) std::abort();
  for (std::size_t i = 0; i < again.size(); ++i) {
    if (again[i] != std::tolower(static_cast<unsigned char>(text[i])))
      std::abort();
  }
  bool allHex = size % 2 == 0;
  for (std::size_t i = 0; allHex && i < size; ++i) {
    allHex = std::isxdigit(data[i]) != 0;
  }
  if (allHex == got.Failure.has_value()) std::abort();
  if (!got.Failure && again.size() != size) std::abort();
  return 0;
}

#include "tools/lottery_verifier/io/receipt_fields.h"

#include <cctype>

namespace lottery_verifier {
namespace {

// Returns the key under simple case folding when every character folds to
// ASCII: ASCII letters to lower case, U+017F (long s) to s and U+212A
// (Kelvin sign) to k. Returns nothing for a key with any other non-ASCII
// character, since no field key could match it.
std::optional<std::string> foldKeyToAscii(std::string_view key) {
  std::string folded;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
      folded.push_back(static_cast<char>(std::tolower(c)));
    } else if (key.substr(i, 2) == "\xC5\xBF") {
      folded.push_back('s');
      i += 1;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {
      folded.push_back('k');
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return folded;
}

}  // namespace

namespace receipt_fields_internal {

const ReceiptField* findFieldFolded(std::string_view key) {
  const std::optional<std::string> folded = foldKeyToAscii(key);
  return folded ? findExactField(*folded) : nullptr;
}

}  // namespace receipt_fields_internal
}  // namespace lottery_verifier

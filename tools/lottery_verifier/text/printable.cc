/*
 * Decides whether a code point is printable by binary search in a table of inclusive ranges, whose
 * order is checked at compile time.
 */
#include "tools/lottery_verifier/text/printable.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace lottery_verifier {
namespace {

struct RuneRange {
  char32_t First;
  char32_t Last;
};

// Printable code points as inclusive ranges, sorted and apart; made by
// scripts/gen_printable_ranges.py.
// clang-format off
constexpr RuneRange kPrintableRanges[] = {
#include "tools/lottery_verifier/text/printable_ranges.inc"
};
// clang-format on

constexpr bool rangesAreSortedAndApart() {
  for (std::size_t i = 0; i < std::size(kPrintableRanges); ++i) {
    if (kPrintableRanges[i].First > kPrintableRanges[i].Last) return false;
    // Ranges that merely touch are rejected too: after 0x41-0x45, a range starting at 0x46 fails,
    // as 0x45 + 1 >= 0x46.
    if (i > 0 && kPrintableRanges[i - 1].Last + 1 >= kPrintableRanges[i].First)
      return false;
  }
  return true;
}
static_assert(rangesAreSortedAndApart(),
              "isPrintableRune needs a sorted table");

}  // namespace

bool isPrintableRune(char32_t r) {
  const auto* end = std::end(kPrintableRanges);
  // Finds the first range that does not end below r, the only one that can hold it. Given
  // 0x20-0x7E and 0xA1-0xAC, 0x90 would land on the second and fail the test of First.
  const auto* it = std::lower_bound(std::begin(kPrintableRanges), end, r,
                                    [](const RuneRange& range, char32_t value) {
                                      return range.Last < value;
                                    });
  return it != end && it->First <= r;
}

}  // namespace lottery_verifier

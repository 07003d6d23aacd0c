// A helper of the screens' tests: the book of a small ledger's lines.

#ifndef LOTTERY_VERIFIER_TESTS_AUDIT_SCREENS_BOOK_OF_LINES_H_
#define LOTTERY_VERIFIER_TESTS_AUDIT_SCREENS_BOOK_OF_LINES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"

namespace lottery_verifier {

// Returns the book of `ledger`'s lines (JSON Lines of one ledger, seed
// hashes as text) as the audit fills it; a line that is not valid fails
// the test.
inline ScreenCounts bookOfLines(const std::string& ledger) {
  LineChecker checker(SeedHashOf::kText);
  std::vector<CheckedLine> lines;
  checker.StartBatch();
  checker.CheckChunk(ledger, 1, &lines);
  ScreenCounts book;
  for (const CheckedLine& line : lines) {
    EXPECT_FALSE(line.Invalid) << line.Line;
    book.Add(0, line);
  }
  return book;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TESTS_AUDIT_SCREENS_BOOK_OF_LINES_H_

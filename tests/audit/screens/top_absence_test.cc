// The top-absence screen: the longest run of a weight list's draws without
// a top outcome, its places, the merge of parts' runs and its p against
// the exact law.

#include "tools/lottery_verifier/audit/screens/top_absence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/audit/screens/book_of_lines.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"

namespace lottery_verifier {
namespace {

// Counts one draw, a top outcome when `top`, at `place`, as the book does.
void feed(WeightScreens& list, std::uint64_t place, bool top) {
  countAbsence(list, place, top);
  ++list.Draws;
  list.Tops += top ? 1 : 0;
}

// Merges the runs of `later` into `list`, then its counts, as the book does.
void join(WeightScreens& list, WeightScreens& later) {
  mergeAbsence(list, later);
  list.Draws += later.Draws;
  list.Tops += later.Tops;
}

// The seed of the small ledgers' draws.
constexpr std::string_view kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// The first of the longest runs of '.' in `pattern` ('T' a top outcome),
// its places the lines from 1.
AbsenceRun longestOf(const std::string& pattern) {
  AbsenceRun best;
  std::uint64_t length = 0, first = 0;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] == 'T') {
      length = 0;
      continue;
    }
    if (length++ == 0) first = packPlace({0, k + 1});
    if (length > best.Length) best = {length, first, packPlace({0, k + 1})};
  }
  return best;
}

void expectSameRuns(const AbsenceRuns& got, const AbsenceRuns& want) {
  EXPECT_EQ(got.Lead, want.Lead);
  EXPECT_EQ(got.LeadFirst, want.LeadFirst);
  EXPECT_EQ(got.Last, want.Last);
  ASSERT_EQ(got.Topped == nullptr, want.Topped == nullptr);
  if (want.Topped == nullptr) return;
  EXPECT_EQ(got.Topped->LeadLast, want.Topped->LeadLast);
  EXPECT_EQ(got.Topped->Tail, want.Topped->Tail);
  EXPECT_EQ(got.Topped->TailFirst, want.Topped->TailFirst);
  EXPECT_EQ(got.Topped->Inner, want.Topped->Inner);
  EXPECT_EQ(got.Topped->InnerFirst, want.Topped->InnerFirst);
  EXPECT_EQ(got.Topped->InnerLast, want.Topped->InnerLast);
}

// Two parts cut anywhere, and three with an empty one between, join into
// the runs of the whole: the lead, the tail, the inner runs and their
// places, whichever of them a cut splits; and the longest is the first of
// the longest runs of the pattern.
TEST(TopAbsence, PartsJoinIntoTheWhole) {
  std::vector<std::string> patterns = {
      "",           "T",          ".",           "TT",        "..",
      "T..T...T..", "...T..T...", "..T...T...T", "TTT...TTT", ".T.T.T.T.",
      "....T....",  "T.........", ".........T"};
  std::mt19937_64 random(11);
  for (int k = 0; k < 200; ++k) {
    std::string pattern;
    for (std::uint64_t n = random() % 40; n > 0; --n) {
      pattern += random() % 4 == 0 ? 'T' : '.';
    }
    patterns.push_back(pattern);
  }
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    auto fill = [&](WeightScreens& list, std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        feed(list, packPlace({0, k + 1}), pattern[k] == 'T');
      }
    };
    WeightScreens whole;
    fill(whole, 0, pattern.size());
    EXPECT_EQ(longestAbsence(whole), longestOf(pattern));
    for (std::size_t cut = 0; cut <= pattern.size(); ++cut) {
      SCOPED_TRACE(cut);
      WeightScreens first, empty, second;
      fill(first, 0, cut);
      fill(second, cut, pattern.size());
      join(first, empty);
      join(first, second);
      expectSameRuns(first.Absence, whole.Absence);
      EXPECT_EQ(longestAbsence(first), longestAbsence(whole));
    }
  }
}

// The screen's test of small ledgers of one list, "1:1,2:3" (top 1/4
// exactly: 2^64 is a multiple of 4), against P(longest run >= observed)
// by exact enumeration of all 2^n outcomes with Python's fractions.
// The salts give each pattern of top (T) and other (.) outcomes, found by
// trying salts of two bytes (record, attempt) with bench/plain_draws.py's
// unlimited_index until the outcome fit; the p-values are the fractions
// enumerated (3645/8192, ...), printed with 17 digits. The least p is
// (3/4)^n.
TEST(TopAbsence, KnownAnswersOnSmallLedgers) {
  struct Case {
    std::string pattern;
    std::string salts;
    std::uint64_t run, firstLine, lastLine;
    double p, leastP;
  };
  const Case cases[] = {
      // The longest run leads, lies between two tops, trails.
      {"......T.T..T",
       "0002 0100 0200 0301 0400 0500 0602 0700 0801 0900 0a00 0b00", 6, 1, 6,
       0.4449462890625, 0.031676352024078369},
      {"..T.T......T",
       "0002 0100 0206 0301 0403 0500 0600 0700 0800 0900 0a00 0b00", 6, 6, 11,
       0.4449462890625, 0.031676352024078369},
      {"T..T.T......",
       "0000 0100 0200 0300 0400 0505 0600 0700 0800 0900 0a00 0b01", 6, 7, 12,
       0.4449462890625, 0.031676352024078369},
      // Of equal runs, the first.
      {"...T...T...", "0002 0100 0200 0300 0400 0500 0600 0704 0800 0900 0a00",
       3, 1, 3, 0.93660807609558105, 0.042235136032104492},
      {"..T...T...T.",
       "0002 0100 0206 0301 0400 0500 0602 0700 0800 0900 0a02 0b01", 3, 4, 6,
       0.95252269506454468, 0.031676352024078369},
      {"T........T", "0000 0100 0200 0301 0400 0500 0600 0700 0800 0904", 8, 2,
       9, 0.15016937255859375, 0.056313514709472656},
      // No top at all: the least p; tops alone: no run, p = 1.
      {"............",
       "0002 0100 0200 0301 0400 0500 0600 0700 0800 0900 0a00 0b01", 12, 1, 12,
       0.031676352024078369, 0.031676352024078369},
      {"TT.TTTT.TTTT",
       "0000 0102 0200 0300 0403 0505 0602 0700 0801 0904 0a02 0b00", 1, 3, 3,
       0.99999994039535522, 0.031676352024078369},
      {"TTTTTTTTTTTT",
       "0000 0102 0206 0300 0403 0505 0602 0704 0801 0904 0a02 0b00", 0, 1, 0,
       1, 0.031676352024078369},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string ledger;
    std::istringstream salts(c.salts);
    for (std::string salt; salts >> salt;) {
      ledger += R"({"mode":"unlimited","seed":")" + std::string(kSeed) +
                R"(","issue_id":1,"user_id":1,"salt":")" + salt +
                R"(","weights":"1:1,2:3"})" + "\n";
    }
    const ScreenCounts book = bookOfLines(ledger);
    ASSERT_EQ(book.WeightLists().size(), 1u);
    ASSERT_EQ(book.WeightLists()[0].Draws, c.pattern.size());
    const ScreenOutcome outcome = runScreens(book, {}, kAllScreens, 0.5);
    const ScreenTest* test = nullptr;
    for (const ScreenTest& made : outcome.Tests) {
      if (made.Kind == FindingKind::kTopAbsence) test = &made;
    }
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->Count, c.pattern.size());
    EXPECT_EQ(test->Run, c.run);
    EXPECT_EQ(test->Place, packPlace({0, c.firstLine}));
    EXPECT_EQ(test->Last, c.lastLine == 0 ? 0 : packPlace({0, c.lastLine}));
    EXPECT_NEAR(test->P, c.p, c.p * 1e-13);
    EXPECT_NEAR(test->MinP, c.leastP, c.leastP * 1e-13);
  }
}

// A list whose top is certain, or impossible, gives no test; a list of
// draws whose least p cannot reach the level is counted, not kept.
TEST(TopAbsence, ListsWithoutATestOrThatCannotReachTheLevel) {
  auto testsOf = [](const std::string& weights, int draws, double alpha) {
    std::string ledger;
    for (int k = 0; k < draws; ++k) {
      ledger += R"({"mode":"unlimited","seed":")" + std::string(kSeed) +
                R"(","issue_id":1,"user_id":1,"salt":"0)" +
                std::to_string(k % 10) + R"(0)" + std::to_string(k / 10) +
                R"(","weights":")" + weights + "\"}\n";
    }
    ScreenSet run{};
    run[*findScreen("top-absence")] = true;
    return runScreens(bookOfLines(ledger), {}, run, alpha);
  };
  // One entry: every draw is top.
  const ScreenOutcome certain = testsOf("4:1", 20, 0.5);
  EXPECT_TRUE(certain.Tests.empty());
  EXPECT_EQ(certain.Unreachable, 0u);
  EXPECT_TRUE(certain.Skipped[*findScreen("top-absence")].has_value());
  // 5 draws of top 1/4: the least p, (3/4)^5 = 0.237, is not below 0.1.
  const ScreenOutcome few = testsOf("1:1,2:3", 5, 0.1);
  EXPECT_TRUE(few.Tests.empty());
  EXPECT_EQ(few.Unreachable, 1u);
  EXPECT_FALSE(few.Skipped[*findScreen("top-absence")].has_value());
}

}  // namespace
}  // namespace lottery_verifier

/*
 * Feeds the same nine runs to several RunLengths by different routes and checks that they end up
 * equal, with topped and cut runs counted apart.
 */
#include "tools/lottery_verifier/audit/stats/run_lengths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lottery_verifier {
namespace {

// std::span has no operator==, so the counts are copied into a vector to be compared.
std::vector<RunCount> asVector(std::span<const RunCount> counts) {
  return {counts.begin(), counts.end()};
}

// Each length once, in order, however the runs came: added one by one in
// any order, several at a time, or merged from parts.
TEST(RunLengths, LengthsInOrderHoweverAdded) {
  struct Run {
    std::uint64_t length;
    bool topped;
  };
  const std::vector<Run> runs = {
      {7, true},  {2, false}, {7, true},
      {1, true},  {2, false}, {9, false},
      {7, false}, {1, true},  {~std::uint64_t{0}, true}};
  RunLengths forward, backward, halves, second;
  for (const Run& r : runs) forward.Add(r.length, r.topped);
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    backward.Add(it->length, it->topped);
  }
  // The split leaves a topped 1 and a cut 2 on both sides, so Merge must add up counts of equal
  // lengths, not just join the lists.
  for (std::size_t k = 0; k < runs.size(); ++k) {
    (k < 4 ? halves : second).Add(runs[k].length, runs[k].topped);
  }
  halves.Merge(second);
  // Length 7 stands in both lists, topped twice and cut once.
  const std::vector<RunCount> topped = {{1, 2}, {7, 2}, {~std::uint64_t{0}, 1}};
  const std::vector<RunCount> cut = {{2, 2}, {7, 1}, {9, 1}};
  for (const RunLengths* got : {&forward, &backward, &halves}) {
    EXPECT_EQ(asVector(got->Topped()), topped);
    EXPECT_EQ(asVector(got->Cut()), cut);
    EXPECT_EQ(got->Runs(), 9u);
  }
  RunLengths grouped;
  grouped.Add(7, true, 2);
  grouped.Add(1, true, 2);
  grouped.Add(~std::uint64_t{0}, true);
  grouped.Add(9, false);
  grouped.Add(2, false, 2);
  grouped.Add(7, false);
  // A zero count must leave no entry for length 5, or the comparison with forward would fail.
  grouped.Add(5, false, 0);  // no run
  EXPECT_EQ(grouped, forward);
  EXPECT_TRUE(RunLengths{}.Empty());
  EXPECT_FALSE(grouped.Empty());
}

}  // namespace
}  // namespace lottery_verifier

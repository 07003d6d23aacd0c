// The small containers of the books of many lists: a list's windows by key
// (inline while one, then a map) and the index of lists by digest.

#include "tools/lottery_verifier/audit/screens/drift_windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/ledger/digest_index.h"

namespace lottery_verifier {
namespace {

// What the windows hold, as a plain map of every cell.
using Plain = std::map<std::int64_t, std::vector<std::uint64_t>>;

Plain plain(const DriftWindows<std::int64_t>& windows) {
  Plain out;
  for (const auto& [key, window] : windows) {
    std::vector<std::uint64_t>& cells = out[key];
    for (std::size_t c = 0; c < kDriftCells; ++c) {
      cells.push_back(window.Cells[c]);
    }
    cells.push_back(window.FirstRecord);
  }
  return out;
}

TEST(DriftWindows, CountLikeAMapOfKeysInOrder) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> keys;  // one draw each, in this order
    std::size_t cells;
  };
  const Case cases[] = {
      {"none", {}, 3},
      {"one key", {5, 5, 5}, 3},
      {"keys going up", {1, 1, 2, 3, 3, 9}, 3},
      {"keys going down, then back", {9, 4, -2, 4, 9, -7}, 3},
      {"many cells (held apart)", {3, 1, 3, 2, 1}, kDriftCells},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriftWindows<std::int64_t> windows;
    Plain want;
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      const std::int64_t key = c.keys[k];
      const std::size_t cell = k % c.cells;
      DriftWindow& window = windows.At(key, c.cells);
      EXPECT_EQ(window.Cells.Size(), c.cells);
      window.Cells.Add(cell);
      if (window.FirstRecord == 0) window.FirstRecord = 100 + k;
      std::vector<std::uint64_t>& cells = want[key];
      if (cells.empty()) {
        cells.assign(kDriftCells + 1, 0);
        cells[kDriftCells] = 100 + k;
      }
      ++cells[cell];
    }
    EXPECT_EQ(windows.size(), want.size());
    EXPECT_EQ(plain(windows), want);  // in key order, cells past theirs 0
    // Merged into an empty book and into itself, copied and moved.
    DriftWindows<std::int64_t> merged;
    merged.Merge(windows);
    EXPECT_EQ(plain(merged), want);
    merged.Merge(windows);
    for (auto& [key, cells] : want) {
      for (std::size_t k = 0; k < kDriftCells; ++k) cells[k] *= 2;
    }
    EXPECT_EQ(plain(merged), want);
    const DriftWindows<std::int64_t> moved = std::move(merged);
    EXPECT_EQ(plain(moved), want);
    for (const auto& [key, window] : moved) {
      const DriftCells copy = window.Cells;
      EXPECT_EQ(
          std::vector<std::uint64_t>(copy.begin(), copy.end()),
          std::vector<std::uint64_t>(window.Cells.begin(), window.Cells.end()));
    }
  }
}

TEST(DigestIndex, NumbersEachDigestOnceInTheOrderAdded) {
  // Digests of random bits, some sharing their first 8 bytes (the place
  // where their probe starts) and some added again.
  std::mt19937_64 bits(3);
  std::vector<Digest> digests;
  for (int k = 0; k < 5000; ++k) {
    Digest digest{};
    for (std::uint8_t& byte : digest) byte = static_cast<std::uint8_t>(bits());
    if (k % 7 == 3) {
      std::copy(digests.back().begin(), digests.back().begin() + 8,
                digest.begin());
    }
    digests.push_back(digest);
  }
  DigestIndex index;
  std::vector<Digest> kept;  // as a book keeps them
  auto digestOf = [&](std::size_t k) { return kept[k]; };
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < digests.size(); ++k) {
      const auto [number, added] = index.FindOrAdd(digests[k], digestOf);
      EXPECT_EQ(number, k);
      EXPECT_EQ(added, round == 0);
      if (added) kept.push_back(digests[k]);
    }
  }
  EXPECT_EQ(index.Size(), digests.size());
  for (std::size_t k = 0; k < digests.size(); ++k) {
    EXPECT_EQ(index.Find(digests[k], digestOf), std::make_pair(k, true));
  }
  Digest absent = digests[0];
  absent[15] ^= 1;  // same start, another digest
  EXPECT_FALSE(index.Find(absent, digestOf).second);
  EXPECT_FALSE(DigestIndex().Find(absent, digestOf).second);
}

}  // namespace
}  // namespace lottery_verifier

// ClaimIndex through each change of form, every answer checked against a
// plain map of first claims.

#include "tools/lottery_verifier/audit/ledger/claim_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

struct Claim {
  std::uint64_t Slot;
  RecordPlace Place;
};

// Claims `claims` in order, comparing each answer with the model's, then
// claims every slot claimed once more (from a later place) and compares
// again, so that claims kept before a change of form are checked after it.
void claimAndCheck(ClaimIndex* index, const std::vector<Claim>& claims,
                   RecordPlace later) {
  std::map<std::uint64_t, RecordPlace> model;
  for (const Claim& claim : claims) {
    const auto [at, inserted] = model.try_emplace(claim.Slot, claim.Place);
    const std::optional<RecordPlace> want =
        inserted ? std::nullopt : std::optional<RecordPlace>(at->second);
    ASSERT_EQ(index->Claim(claim.Slot, claim.Place), want)
        << "slot " << claim.Slot << " at line " << claim.Place.Line;
  }
  EXPECT_EQ(index->Distinct(), model.size());
  for (const auto& [slot, first] : model) {
    ASSERT_EQ(index->Claim(slot, later), first) << "slot " << slot;
  }
  EXPECT_EQ(index->Distinct(), model.size());
}

// Claims of `count` slots, slot(k) for k in [0, count), from `start` on,
// one line each.
template <typename SlotOf>
std::vector<Claim> claimsOf(std::uint64_t count, RecordPlace start,
                            SlotOf slot) {
  std::vector<Claim> claims;
  for (std::uint64_t k = 0; k < count; ++k) {
    claims.push_back({slot(k), {start.File, start.Line + k}});
  }
  return claims;
}

std::vector<Claim> joined(std::vector<Claim> a, const std::vector<Claim>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ClaimIndex, ChangesFormAsClaimsComeAndKeepsEveryFirstClaim) {
  using Form = ClaimIndex::Form;
  constexpr std::uint64_t kFar = std::uint64_t{1} << 32;  // past 32 bits
  struct Case {
    std::string name;
    std::uint64_t poolSize;
    RecordPlace first;
    std::vector<Claim> claims;
    Form form;
    std::size_t sparseEntries;
  };
  const Case cases[] = {
      {"no claim", 1 << 20, {0, 1}, {}, Form::kSparse, 0},
      {"the sparse table grows: 200 slots take 512 entries",
       1 << 20,
       {0, 1},
       claimsOf(400, {0, 1}, [](std::uint64_t k) { return k / 2 * 4099; }),
       Form::kSparse,
       512},
      {"crowding: runs of 64 whose places collide in the table",
       1 << 20,
       {0, 1},
       // In 64 entries every run starts at the slot's low 6 bits.
       claimsOf(62, {0, 1}, [](std::uint64_t k) { return 5 + 64 * (k % 31); }),
       Form::kSparse,
       64},
      {"crowding: neighbours and colliding runs, past growth",
       1 << 20,
       {0, 1},
       claimsOf(900, {0, 1},
                [](std::uint64_t k) {
                  return k % 3 == 0 ? 8192 * (k % 97) + k % 64
                                    : 7 + 64 * (k % 211);
                }),
       Form::kSparse,
       1024},
      {"a 32nd of the pool stays sparse",
       3200,
       {0, 1},
       claimsOf(100, {0, 1}, [](std::uint64_t k) { return 31 * k % 3200; }),
       Form::kSparse,
       256},
      {"past a 32nd of the pool: the narrow array",
       3200,
       {0, 1},
       claimsOf(101, {0, 1}, [](std::uint64_t k) { return 31 * k % 3200; }),
       Form::kNarrow,
       0},
      {"the array, from an issue first seen in a later ledger",
       3200,
       {3, 1000},
       joined(
           claimsOf(200, {3, 1000}, [](std::uint64_t k) { return 3199 - k; }),
           {{{0, {4, 1}}, {3199, {5, 7}}}}),
       Form::kWide,
       0},
      {"narrow, then wide at a place too far from the first record",
       640,
       {0, 1},
       joined(claimsOf(30, {0, 2}, [](std::uint64_t k) { return 2 * k; }),
              {{{1, {0, kFar}}, {2, {0, kFar + 1}}, {3, {0, kFar + 2}}}}),
       Form::kWide,
       0},
      {"the farthest place that fits stays narrow",
       640,
       {0, 1},
       joined(claimsOf(30, {0, 2}, [](std::uint64_t k) { return 2 * k; }),
              {{{1, {0, kFar - 1}}, {0, {0, kFar + 5}}}}),
       Form::kNarrow,
       0},
      {"a repeat from too far keeps the narrow array",
       640,
       {0, 1},
       joined(claimsOf(30, {0, 2}, [](std::uint64_t k) { return 2 * k; }),
              {{{4, {1, 1}}, {58, {2, 9}}}}),
       Form::kNarrow,
       0},
      {"straight to wide: the claim that fills a 32nd is too far",
       640,
       {0, 1},
       joined(claimsOf(20, {0, 2}, [](std::uint64_t k) { return 3 * k; }),
              {{{600, {1, 1}}}}),
       Form::kWide,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClaimIndex index(c.poolSize, c.first);
    claimAndCheck(&index, c.claims, {9, 1});
    EXPECT_EQ(index.CurrentForm(), c.form);
    EXPECT_EQ(index.SparseEntries(), c.sparseEntries);
  }
}

// Every slot of a pool claimed, in an order that crosses every form: the
// table, then the array once a 32nd is claimed, widened half-way.
TEST(ClaimIndex, EverySlotOfAPool) {
  constexpr std::uint64_t kPool = 4096;
  std::vector<Claim> claims;
  for (std::uint64_t k = 0; k < kPool; ++k) {
    const std::uint64_t line =
        k < kPool / 2 ? 1 + k : (std::uint64_t{1} << 33) + k;
    claims.push_back({k * 2741 % kPool, {0, line}});
    if (k % 5 == 0) claims.push_back({k / 2 * 2741 % kPool, {0, line + 1}});
  }
  ClaimIndex index(kPool, {0, 1});
  claimAndCheck(&index, claims, {1, 1});
  EXPECT_EQ(index.Distinct(), kPool);
  EXPECT_EQ(index.CurrentForm(), ClaimIndex::Form::kWide);
}

}  // namespace
}  // namespace lottery_verifier

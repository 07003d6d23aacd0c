#include "tools/lottery_verifier/base/int_hash.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lottery_verifier {
namespace {

// hashInteger(k) is splitmix64's k-th output from the seed 0. The known
// answers are the published first outputs of splitmix64 seeded with 0
// (0xe220a8397b1dcdaf, 0x6e789e6aa1b965f4, 0x06c45d188009454f), and the
// rest came from a Python rendering of the reference C code with integers
// masked to 64 bits.
TEST(IntHash, MatchesSplitmix64) {
  struct Case {
    std::uint64_t key;
    std::uint64_t fibonacci;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 0x9e3779b97f4a7c15u, 0xe220a8397b1dcdafu},
      {2, 0x3c6ef372fe94f82au, 0x6e789e6aa1b965f4u},
      {3, 0xdaa66d2c7ddf743fu, 0x06c45d188009454fu},
      {~std::uint64_t{0}, 0x61c8864680b583ebu, 0x336503c6b835bec0u},
      {static_cast<std::uint64_t>(std::int64_t{-5}), 0xe8ea9f60838b9397u,
       0x7063f9c0062b76f1u},
      {std::uint64_t{1} << 63, std::uint64_t{1} << 63, 0x25c26ea579cea98au},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(fibonacciHash(c.key), c.fibonacci);
    EXPECT_EQ(mixBits(fibonacciHash(c.key)), c.hash);
    EXPECT_EQ(hashInteger(c.key), c.hash);
  }
}

// combineHash is seed ^ (part + gamma + (seed << 6) + (seed >> 2)) modulo
// 2^64; the answers came from Python with the sum masked to 64 bits.
TEST(IntHash, CombinesInOrder) {
  EXPECT_EQ(combineHash(0, 0), 0x9e3779b97f4a7c15u);
  EXPECT_EQ(combineHash(3, 7), 0x9e3779b97f4a7cdfu);
  EXPECT_EQ(combineHash(~std::uint64_t{0}, 1), 0x21c8864680b5842au);
  EXPECT_NE(combineHash(combineHash(0, 1), 2),
            combineHash(combineHash(0, 2), 1));
}

}  // namespace
}  // namespace lottery_verifier

/*
 * Checks that the fast ways of drawing swap targets give the same values as one DrawKey call per
 * step, whatever the engine, the thread count or the place of a step in its burst. Step i hashes
 * "shuffle:i|issue:N" and draws a value below i + 1. drawnOneByOne is the reference for most
 * tests, and a few values computed in Python guard against both sides being wrong alike. The later
 * tests take the same comparison down to the prefixes of MultiBufferDraws and up to the finished
 * shuffle and the trace of a single slot.
 */
#include "tools/lottery_verifier/verify/swap_targets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/multibuffer.h"

namespace lottery_verifier {

// GoogleTest finds this through argument-dependent lookup, so it stands outside the unnamed
// namespace. The words also become the suffixes of the test names, which may hold only letters,
// digits and underscores.
void PrintTo(DrawEngine engine, std::ostream* out) {
  *out << (engine == DrawEngine::kOpenSSL ? "OpenSSL" : "MultiBuffer");
}

namespace {

// Steps stay below this, so the bound i + 1 is at most 2^32 and each target fits in 32 bits.
constexpr std::uint64_t kTwoTo32 = std::uint64_t{1} << 32;
constexpr std::int64_t kMinIssue = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxIssue = std::numeric_limits<std::int64_t>::max();

const char kSeed[] =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// The bytes 0, 1, 2, ... of the given length.
std::vector<std::uint8_t> countingKey(std::size_t length) {
  std::vector<std::uint8_t> key(length);
  std::iota(key.begin(), key.end(), std::uint8_t{0});
  return key;
}

// The swap targets one at a time, with the message built by other means.
std::vector<std::uint32_t> drawnOneByOne(const DrawKey& key, std::int64_t issue,
                                         std::uint64_t first,
                                         std::size_t count) {
  std::vector<std::uint32_t> want(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t i = first + k;
    std::string message =
        "shuffle:" + std::to_string(i) + "|issue:" + std::to_string(issue);
    // The cast loses nothing, as the drawn value is below i + 1. Element k belongs to step first +
    // k, so with first = 1 the target of step i is at i - 1.
    want[k] = static_cast<std::uint32_t>(key.Draw(message, i + 1));
  }
  return want;
}

std::vector<std::uint32_t> swapTargets(DrawEngine engine, unsigned threads,
                                       const DrawKey& key, std::int64_t issue,
                                       std::uint64_t first, std::size_t count) {
  // The size of the output sets how many steps are drawn, so it is allocated in full beforehand.
  std::vector<std::uint32_t> out(count);
  SwapTargets(engine, threads, key, issue, first, out);
  return out;
}

// Runs each test once per engine; the multi-buffer one skips where it is
// not available, saying why.
class SwapTargetsTest : public testing::TestWithParam<DrawEngine> {
 protected:
  void SetUp() override {
    if (GetParam() == DrawEngine::kMultiBuffer && !multiBufferAvailable()) {
      GTEST_SKIP() << "multi-buffer engine not available: "
                   << multiBufferDescription();
    }
  }
};

TEST_P(SwapTargetsTest, MatchesDrawKeyOneByOne) {
  // In the run from 9'999'900, step 10'000'000 is message 100 of the first burst, counting from 0,
  // so the message grows by a digit between two neighbours. The run of 300 below 2^32 ends on step
  // 2^32 - 1.
  struct Run {
    std::uint64_t first;
    std::size_t count;
  };
  // Burst edges (128 messages), a step count whose decimal length grows
  // mid-burst, and the last steps below 2^32, whose bound is 2^32 itself.
  const Run runs[] = {
      {1, 1},           {1, 127},          {1, 128},
      {1, 129},         {1, 300},          {1000, 257},
      {9'999'900, 200}, {kTwoTo32 - 1, 1}, {kTwoTo32 - 300, 300},
  };
  // HMAC-SHA256 pads a key of up to 64 bytes with zeros and hashes a longer one first, so 64 and
  // 65 lie on either side of that change.
  for (std::size_t keyLength : {0, 1, 64, 65, 200}) {
    DrawKey key(countingKey(keyLength));
    // The smallest issue gives the longest number, 20 characters with its sign. With a ten-digit
    // step the message is 8 + 10 + 7 + 20 = 45 bytes, still within one block.
    for (std::int64_t issue : {std::int64_t{1}, std::int64_t{0},
                               std::int64_t{-1}, kMinIssue, kMaxIssue}) {
      for (const Run& run : runs) {
        SCOPED_TRACE("key of " + std::to_string(keyLength) + " bytes, issue " +
                     std::to_string(issue) + ", steps from " +
                     std::to_string(run.first));
        EXPECT_EQ(swapTargets(GetParam(), 1, key, issue, run.first, run.count),
                  drawnOneByOne(key, issue, run.first, run.count));
      }
    }
  }
}

// Expected values computed by hand with Python's hmac module:
//   int.from_bytes(hmac.new(key, f"shuffle:{i}|issue:{issue}".encode(),
//   hashlib.sha256).digest()[:8], "big") % (i + 1)
TEST_P(SwapTargetsTest, MatchesIndependentComputation) {
  struct Case {
    std::vector<std::uint8_t> key;
    std::int64_t issue;
    // At least 128 in each case, because the burst below starts at i - 127 and steps count from 1.
    std::uint64_t i;
    std::uint32_t want;
  };
  const Case cases[] = {
      {decodeHex(kSeed).Bytes, 2005, kTwoTo32 - 1, 2942348767u},
      {decodeHex(kSeed).Bytes, kMinIssue, 1'000'000, 91428u},
      {{}, kMaxIssue, 128, 118u},
      {countingKey(200), -1, 129, 94u},
      {countingKey(65), 0, 99'999'999, 78053148u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.i));
    DrawKey key(c.key);
    EXPECT_EQ(swapTargets(GetParam(), 1, key, c.issue, c.i, 1)[0], c.want);
    // The same step inside a full burst, at its last place.
    EXPECT_EQ(swapTargets(GetParam(), 1, key, c.issue, c.i - 127, 128)[127],
              c.want);
  }
}

TEST_P(SwapTargetsTest, ThreadsSplitTheRunWithoutChangingIt) {
  DrawKey key(decodeHex(kSeed).Bytes);
  // The count leaves 2 over when divided by 3, so three parts cannot all be the same size.
  const std::size_t count = 3 * kMinValuesPerThread + 77;  // up to 3 parts
  // The second run ends on step 2^32 - 1, so the last part also meets the largest bound.
  for (std::uint64_t first : {std::uint64_t{1}, kTwoTo32 - count}) {
    SCOPED_TRACE("steps from " + std::to_string(first));
    std::vector<std::uint32_t> want = drawnOneByOne(key, -5, first, count);
    // Zero threads must work like one, and 8 asks for more parts than the count has room for.
    for (unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      EXPECT_EQ(swapTargets(GetParam(), threads, key, -5, first, count), want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SwapTargetsTest,
                         testing::Values(DrawEngine::kOpenSSL,
                                         DrawEngine::kMultiBuffer),
                         [](const testing::TestParamInfo<DrawEngine>& info) {
                           return testing::PrintToString(info.param);
                         });

TEST(SwapTargets, DefaultChoiceMatchesOneByOne) {
  DrawKey key(decodeHex(kSeed).Bytes);
  for (std::size_t count : {std::size_t{1}, kMinMultiBufferRun + 1}) {
    std::vector<std::uint32_t> out(count);
    SwapTargets(key, 2005, 7, out);
    EXPECT_EQ(out, drawnOneByOne(key, 2005, 7, count)) << count << " steps";
  }
}

TEST(MultiBufferDraws, PrefixesOfAnyLengthMatchDrawKey) {
  // Lengths around the one-block limit of 55 bytes and several blocks long,
  // mixed within bursts and over a burst edge.
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < MultiBufferDraws::kBurst + 40; ++k) {
    // SHA-256 padding takes at least 9 bytes, so 55 is the most that fits one block and 119 the
    // most that fits two; 56 and 120 each need one more.
    const std::size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 200};
    texts.push_back(std::string(lengths[k % std::size(lengths)],
                                static_cast<char>('a' + k % 26)));
  }
  // The views point into the strings, so they are taken only once texts has stopped growing; a
  // reallocation would leave them dangling.
  std::vector<std::string_view> messages(texts.begin(), texts.end());
  for (std::size_t keyLength : {0, 64, 200}) {
    DrawKey key(countingKey(keyLength));
    std::vector<std::uint64_t> got(messages.size());
    // A new object for each key starts a new fallback count. The 168 messages make two bursts, 128
    // and 40, hence the 2 expected below.
    MultiBufferDraws draws(key);
    draws.Prefixes(messages, got);
    for (std::size_t k = 0; k < messages.size(); ++k) {
      ASSERT_EQ(got[k], key.Prefix(messages[k]))
          << "key of " << keyLength << " bytes, message " << k;
    }
    // Where the library runs, it computed every burst itself.
    EXPECT_EQ(draws.FallbackBursts(), multiBufferAvailable() ? 0u : 2u)
        << multiBufferDescription();
  }
}

TEST(MultiBufferDraws, PerMessageKeysMatchEachDrawKey) {
  const DrawKey keys[] = {DrawKey(countingKey(0)), DrawKey(countingKey(32)),
                          DrawKey(countingKey(200))};
  MultiBufferDraws draws(keys[0]);
  // Each state leads back to its DrawKey through Key, so keys must stay in place while the states
  // are in use.
  MultiBufferDraws::KeyStates states[std::size(keys)];
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    draws.PrepareKey(keys[k], &states[k]);
  }
  std::vector<std::string> texts;
  std::vector<const MultiBufferDraws::KeyStates*> keyOf;
  // Neighbouring messages take different keys, so one burst mixes all three, and the lengths 0 to
  // 69 cross the one-block limit.
  for (std::size_t k = 0; k < MultiBufferDraws::kBurst + 40; ++k) {
    texts.push_back(std::string(k % 70, static_cast<char>('a' + k % 26)));
    keyOf.push_back(&states[k % std::size(keys)]);
  }
  std::vector<std::string_view> messages(texts.begin(), texts.end());
  std::vector<std::uint64_t> got(messages.size());
  draws.Prefixes(keyOf, messages, got);
  for (std::size_t k = 0; k < messages.size(); ++k) {
    ASSERT_EQ(got[k], keyOf[k]->Key->Prefix(messages[k])) << "message " << k;
  }
  // The object's own key still serves its own bursts afterwards.
  std::vector<std::uint64_t> own(messages.size());
  draws.Prefixes(messages, own);
  for (std::size_t k = 0; k < messages.size(); ++k) {
    ASSERT_EQ(own[k], keys[0].Prefix(messages[k])) << "message " << k;
  }
  // Two calls of two bursts each on the same object make four.
  EXPECT_EQ(draws.FallbackBursts(), multiBufferAvailable() ? 0u : 4u);
}

// The shuffle and the trace take their targets a chunk of steps at a time;
// a pool over two chunks long shows the chunks are applied in order.
TEST(ShuffleSlots, PoolOfSeveralChunksMatchesOneDrawAtATime) {
  DrawKey key(decodeHex(kSeed).Bytes);
  const std::int64_t issue = 77;
  const std::size_t n = (std::size_t{1} << 21) + 12345;
  std::vector<std::uint32_t> want(n);
  std::iota(want.begin(), want.end(), 0u);
  std::vector<std::uint32_t> targets = drawnOneByOne(key, issue, 1, n - 1);
  // The targets are computed from step 1 upwards but applied from the last step down. Swaps do not
  // commute, so another order would give another shuffle. Step 0 could only swap a slot with
  // itself and is left out.
  for (std::size_t i = n - 1; i >= 1; --i)
    std::swap(want[i], want[targets[i - 1]]);

  std::vector<std::uint32_t> got(n);
  std::iota(got.begin(), got.end(), 0u);
  shuffleSlots<std::uint32_t>(key, issue, got);
  ASSERT_EQ(got, want);
  for (std::uint64_t slot : {std::uint64_t{0}, std::uint64_t{1},
                             std::uint64_t{1} << 20, std::uint64_t{n - 1}}) {
    // The pool starts as 0, 1, 2, ..., so the value in a slot is the place it came from, and the
    // trace must find it without the shuffled array.
    EXPECT_EQ(traceSlot(key, issue, n, slot), want[slot]) << "slot " << slot;
  }
}

}  // namespace
}  // namespace lottery_verifier

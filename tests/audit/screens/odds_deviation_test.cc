// The odds-deviation screen on lists with rare entries: every cell of its
// chi-square test expects at least 5, the entries too rare for one are
// tested exactly, and fair ledgers stay quiet at the level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"
#include "tools/lottery_verifier/audit/stats/goodness_of_fit.h"
#include "tools/lottery_verifier/audit/stats/odds_report.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/odds.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

// The odds-deviation tests of one list whose entries were drawn
// observed[i] times, adjusted together as the audit does; returns whether
// any gives a finding at `alpha`.
bool anyFinding(const std::vector<RewardItem>& rewards,
                const std::vector<std::uint64_t>& observed, double alpha) {
  Result<OddsSummary> summary = summarizeOdds(rewards, observed);
  EXPECT_TRUE(summary);
  static const std::string kText = "list";
  ListGoodnessOfFit list{0, &kText, summary.value().Draws,
                         summary.value().GoodnessOfFit, std::nullopt};
  if (summary.value().Rare) {
    list.Rare = rareBinomialTest(list.Draws, *summary.value().Rare);
  }
  ScreenSet only{};
  only[*findScreen("odds-deviation")] = true;
  const ScreenOutcome outcome = runScreens(ScreenCounts(), {list}, only, alpha);
  for (const ScreenTest& test : outcome.Tests) {
    if (test.Adjusted < alpha) return true;
  }
  return false;
}

// Fair ledgers of lists with rare entries: 2,000 of 5,000 draws each, the
// entries' counts drawn from the multinomial law of the exact odds (as a
// fair server's draws fall). The family's error rate is at most alpha; the
// bounds leave room for chance (at alpha 0.01, 30 or more of 2,000 have a
// chance below 2% even at a rate of exactly 1%). Before the rare entries
// had their own test, a 1-in-10^6 jackpot drawn once gave p = 5.7e-45: about
// 0.5% of the ledgers of one jackpot and 5% of those of ten had a finding
// at any alpha.
TEST(OddsDeviation, FairLedgersOfRareEntriesStayQuiet) {
  std::string tenJackpots;
  for (int k = 1; k <= 10; ++k) {
    tenJackpots += std::to_string(k) + ":J" + std::to_string(k) + ":1,";
  }
  struct Case {
    std::string weights;
    double alpha;
    int most;  // ledgers with a finding, of 2,000
  };
  const Case cases[] = {
      {"1:Jackpot:1,2:Common:999999", 0.01, 30},
      {"1:Jackpot:1,2:Common:999999", 1e-4, 2},
      {tenJackpots + "11:Common:999990", 0.01, 30},
      {tenJackpots + "11:Common:999990", 1e-4, 2},
      // A chi-square test of three cells beside the exact test.
      {"1:Jackpot:1,2:Gold:99,3:Silver:800,4:Bronze:99100,5:Common:900000",
       0.01, 30},
  };
  constexpr int kLedgers = 2000;
  constexpr std::uint64_t kDraws = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weights + " at " + std::to_string(c.alpha));
    const std::vector<RewardItem> rewards = ParseRewardsString(c.weights);
    Result<UnlimitedOdds> odds = ComputeUnlimitedOdds(rewards);
    ASSERT_TRUE(odds);
    std::mt19937_64 random(28);
    int found = 0;
    for (int ledger = 0; ledger < kLedgers; ++ledger) {
      std::vector<std::uint64_t> observed(rewards.size());
      std::uint64_t left = kDraws;
      double mass = 1;
      for (std::size_t i = 0; i + 1 < rewards.size() && left > 0; ++i) {
        const double p = probabilityValue(odds.value(), i);
        std::binomial_distribution<std::uint64_t> draw(left,
                                                       std::min(1.0, p / mass));
        observed[i] = draw(random);
        left -= observed[i];
        mass -= p;
      }
      observed.back() += left;
      found += anyFinding(rewards, observed, c.alpha) ? 1 : 0;
    }
    EXPECT_LE(found, c.most);
  }
}

// A jackpot drawn far too often is found by the exact test.
TEST(OddsDeviation, RareEntriesDrawnTooOftenAreFound) {
  const std::vector<RewardItem> rewards =
      ParseRewardsString("1:Jackpot:1,2:Common:999999");
  EXPECT_FALSE(anyFinding(rewards, {1, 4999}, 0.001));
  EXPECT_TRUE(anyFinding(rewards, {3, 4997}, 0.001));
}

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
const std::string kRareList = "1:Jackpot:1,2:Common:9999";

// 500 draws of kRareList by users 1 to 500 of issue 5001, each with the
// first salt (0, 1, 2, ... in hex) that gives it the Jackpot for users 1 to
// 3 and Common for the others: the Jackpot three times where 0.05 are
// expected.
std::string rareLedger() {
  const DrawKey key(decodeHex(kSeed).Bytes);
  const std::vector<RewardItem> rewards = ParseRewardsString(kRareList);
  std::string ledger;
  for (std::int64_t user = 1; user <= 500; ++user) {
    const std::size_t want = user <= 3 ? 0 : 1;
    for (std::uint32_t salt = 0;; ++salt) {
      const std::vector<std::uint8_t> bytes = {
          static_cast<std::uint8_t>(salt >> 24),
          static_cast<std::uint8_t>(salt >> 16),
          static_cast<std::uint8_t>(salt >> 8),
          static_cast<std::uint8_t>(salt)};
      const auto rnd = static_cast<std::int64_t>(
          key.Draw(unlimitedMessage(5001, user, bytes), 10000));
      const std::size_t index = pickUnlimited(rewards, rnd).Index;
      if (index != want) continue;
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08x", salt);
      ledger += R"({"mode":"unlimited","seed":")" + kSeed +
                R"(","issue_id":5001,"user_id":)" + std::to_string(user) +
                R"(,"salt":")" + hex + R"(","weights":")" + kRareList +
                R"(","reward_id":)" + std::to_string(rewards[index].ID) + "}\n";
      break;
    }
  }
  return ledger;
}

// The finding of the exact test, from the built audit. Known answers from
// Python: count = 2**64 // 10**4 + 1 (the Jackpot's value lies below the
// remainder 1616), repr(500 * (float(count) / 2**64)) for the expected
// draws, and with q = Fraction(count, 2**64),
// 1 - sum(comb(500, k) * q**k * (1 - q)**(500 - k) for k in range(3)) for p.
// Common alone expects 5 or more: there is no chi-square test.
TEST(OddsDeviation, TheExactTestsFindingAndOddsLine) {
  TempDir dir;
  const std::string ledger = dir.Write("rare.jsonl", rareLedger());
  const std::string odds = dir.Path("odds.jsonl");
  const ProgramRun run = runProgram(
      dir, LV_AUDIT_BINARY,
      {"--quiet", "--screens=odds-deviation", "--odds=" + odds, ledger});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "");
  const std::string head =
      "{\"file\":\"" + ledger +
      "\",\"line\":1,\"finding\":\"odds-deviation\",\"weights\":\"" +
      kRareList +
      "\",\"draws\":500,\"rare\":3,\"expected\":0.050000000000000024,"
      "\"p\":";
  ASSERT_EQ(run.Out.substr(0, head.size()), head) << run.Out;
  const double p = std::stod(run.Out.substr(head.size()));
  EXPECT_NEAR(p, 1.995169697690299e-05, 1e-12 * p);
  const std::string adjusted = ",\"p_adjusted\":";
  const std::size_t at = run.Out.find(adjusted);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::stod(run.Out.substr(at + adjusted.size())), p);  // alone
  EXPECT_EQ(splitLines(run.Out).size(), 1u);
  const std::string line = readWhole(odds);
  EXPECT_NE(line.find(",\"draws\":500,\"chi2\":null,\"df\":null,\"p\":null}"),
            std::string::npos)
      << line;
}

// A pool list's rare prizes: 1 and 2 slots of a pool of 1,000, in two
// issues whose claims take all three slots and 97 others each. Their law
// is a hypergeometric part per issue, Hypergeometric(1000, 3, 100) twice;
// six is the most they can give, so p = MinP = P(3)^2. Python:
// (Fraction(comb(997, 97), comb(1000, 100)))**2.
TEST(OddsDeviation, RarePrizesOfAPoolTakeTheLawOfTheirIssues) {
  const std::string list = "1:1,2:2,3:997";
  const std::vector<RewardItem> rewards = ParseRewardsString(list);
  const DrawKey key(decodeHex(kSeed).Bytes);
  std::string ledger;
  for (const std::int64_t issue : {11, 12}) {
    int common = 0;
    for (std::uint64_t slot = 0; slot < 1000; ++slot) {
      const std::size_t prize = prizeOfSlot(key, issue, rewards, 1000, slot);
      if (prize == 2 && ++common > 97) continue;
      ledger += R"({"mode":"ichiban","seed":")" + kSeed + R"(","issue_id":)" +
                std::to_string(issue) + R"(,"slot_index":)" +
                std::to_string(slot + 1) + R"(,"rewards":")" + list +
                R"(","reward_id":)" + std::to_string(rewards[prize].ID) + "}\n";
    }
  }
  TempDir dir;
  const std::string path = dir.Write("pool.jsonl", ledger);
  const ProgramRun run = runProgram(
      dir, LV_AUDIT_BINARY, {"--quiet", "--screens=odds-deviation", path});
  EXPECT_EQ(run.Status, 1);
  const std::string head =
      "{\"file\":\"" + path +
      "\",\"line\":1,\"finding\":\"odds-deviation\",\"weights\":\"" + list +
      "\",\"draws\":200,\"rare\":6,\"expected\":0.6,\"p\":";
  ASSERT_EQ(run.Out.substr(0, head.size()), head) << run.Out;
  const double p = std::stod(run.Out.substr(head.size()));
  EXPECT_NEAR(p, 9.469574858273504e-07, 1e-12 * p);
}

}  // namespace
}  // namespace lottery_verifier

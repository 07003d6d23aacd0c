// lottery_audit end to end on the odds of its unlimited draws: the odds
// file, the fairness test (odds-deviation) and disclosed rates
// (disclosure-mismatch).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
// A total of 9 * 10^18, near 2^63: 2^64 = 2 * total + 446744073709551616,
// so the values below the remainder win three times out of 2^64 and the
// rest twice.
const std::string kSteepList =
    "1:Jackpot:9000000000000000,2:Rare:441000000000000000,"
    "3:Common:8550000000000000000";

ProgramRun audit(const TempDir& dir, const std::vector<std::string>& args) {
  return runProgram(dir, LV_AUDIT_BINARY, args);
}

std::string unlimitedRecord(std::int64_t issue, std::int64_t user,
                            const std::string& weights) {
  return R"({"mode":"unlimited","seed":")" + kSeed + R"(","issue_id":)" +
         std::to_string(issue) + R"(,"user_id":)" + std::to_string(user) +
         R"(,"salt":"9753ab","weights":")" + weights + "\"}\n";
}

// Users 1 to 8 of issue 4001 drawing from kSteepList.
std::string steepLedger() {
  std::string ledger;
  for (int user = 1; user <= 8; ++user) {
    ledger += unlimitedRecord(4001, user, kSteepList);
  }
  return ledger;
}

// Every value below comes from Python: hmac.new(seed, b"draw:issue:4001|"
// b"user:U|salt:9753ab", "sha256") for the eight draws (all Common);
// divmod(2**64, 9 * 10**18) for the counts; Decimal with 17 significant
// digits (ROUND_HALF_EVEN) of Fraction(count, 2**64) for the probabilities;
// repr(8 * float(Fraction(count, 2**64))) for the expected draws; the
// relative difference of the fractions for the bias; and
// math.erfc(sqrt(chi2 / 2)) for p, Jackpot and Rare pooled into one cell
// (each expects fewer than 5 draws). The second list, total 4 = 2^64 / 2^62,
// is fair; its one draw (value 3 modulo 4, by the same hmac) wins entry 9;
// its entry of weight 0 has no nominal share and never wins; and its one
// draw leaves fewer than two cells, so no test.
TEST(AuditOdds, OddsFileHoldsTheExactOddsOfEachList) {
  TempDir dir;
  const std::string ledger = dir.Write(
      "steep.jsonl", steepLedger() + unlimitedRecord(4002, 1, "7:1,8:0,9:3"));
  const std::string odds = dir.Path("odds.jsonl");
  const ProgramRun run = audit(dir, {"--quiet", "--odds", odds, ledger});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(readWhole(odds),
            "{\"weights\":\"" + kSteepList + "\",\"first_file\":\"" + ledger +
                "\",\"first_line\":1,\"total\":9000000000000000000,"
                "\"entries\":["
                "{\"id\":1,\"weight\":9000000000000000,\"nominal\":0.001,"
                "\"count\":\"27000000000000000\","
                "\"probability\":0.001463672932855431,\"observed\":0,"
                "\"expected\":0.011709383462843448},"
                "{\"id\":2,\"weight\":441000000000000000,\"nominal\":0.049,"
                "\"count\":\"1319744073709551616\","
                "\"probability\":0.071543469592038278,\"observed\":0,"
                "\"expected\":0.5723477567363062},"
                "{\"id\":3,\"weight\":8550000000000000000,\"nominal\":0.95,"
                "\"count\":\"17100000000000000000\","
                "\"probability\":0.92699285747510629,\"observed\":8,"
                "\"expected\":7.41594285980085}],"
                "\"bias\":0.463672932855431,\"draws\":8,"
                "\"chi2\":0.6300557069986207,\"df\":1,"
                "\"p\":0.4273348809445714}\n"
                "{\"weights\":\"7:1,8:0,9:3\",\"first_file\":\"" +
                ledger +
                "\",\"first_line\":9,\"total\":4,\"entries\":["
                "{\"id\":7,\"weight\":1,\"nominal\":0.25,"
                "\"count\":\"4611686018427387904\",\"probability\":0.25,"
                "\"observed\":0,\"expected\":0.25},"
                "{\"id\":8,\"weight\":0,\"nominal\":null,\"count\":\"0\","
                "\"probability\":0,\"observed\":0,\"expected\":0},"
                "{\"id\":9,\"weight\":3,\"nominal\":0.75,"
                "\"count\":\"13835058055282163712\",\"probability\":0.75,"
                "\"observed\":1,\"expected\":0.75}],"
                "\"bias\":0,\"draws\":1,\"chi2\":null,\"df\":null,"
                "\"p\":null}\n");
}

}  // namespace
}  // namespace lottery_verifier

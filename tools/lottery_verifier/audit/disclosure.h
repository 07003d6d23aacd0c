// Disclosed rates: the probabilities an operator publishes for its weight
// lists, read from a JSON file and compared with the exact odds.
//
// The file is a JSON array of objects such as
//   {"weights": "1:Gold:1,2:990", "rates": {"1": 0.001, "2": 0.999}}
// holding a reward list's text and the probability disclosed per reward ID.

#ifndef LOTTERY_VERIFIER_AUDIT_DISCLOSURE_H_
#define LOTTERY_VERIFIER_AUDIT_DISCLOSURE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/verify/odds.h"
#include "tools/lottery_verifier/verify/result.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {

// The largest difference between a disclosed and an exact rate that is no
// mismatch, by default.
inline constexpr double kDefaultRateTolerance = 0.000001;

// One disclosed rate.
struct DisclosedRate {
  std::int64_t ID = 0;
  double Rate = 0;
  std::string Literal;  // the number as written in the file
};

// One object of the file.
struct DisclosedList {
  std::size_t Position = 0;          // 1-based, in the array
  std::string WeightsText;           // as given
  std::vector<RewardItem> Rewards;   // ParseRewardsString(WeightsText)
  std::vector<DisclosedRate> Rates;  // in the order of the file
};

// Reads a disclosure file's content. Members other than "weights" and
// "rates" are ignored. Fails with checkJsonSyntax's message for content that
// is not JSON, or with the first of these, where N is the object's position
// from 1 and KIND a JSON kind (null, bool, number, string, array, object):
//   "expected an array of objects, found KIND"
//   "entry N: expected an object, found KIND"
//   "entry N: missing \"weights\"", "entry N: missing \"rates\""
//   "entry N: \"weights\" given twice", "entry N: \"rates\" given twice"
//   "entry N: \"weights\" must be a string, found KIND"
//   "entry N: \"rates\" must be an object, found KIND"
//   "entry N: reward ID KEY is not an integer" (KEY quoted, see quoteValue)
//   "entry N: rate of reward ID given twice"
//   "entry N: rate of reward ID must be a number, found KIND"
//   "entry N: rate of reward ID is out of range"
//   "entry N: list of entry M given twice"
// A reward ID key is a decimal int64 with an optional minus sign. Two
// entries hold the same list, which may be given once, when their parsed
// lists are equal (IDs, names and weights, in order), as a ledger's list
// and a disclosed one are matched; M is the earlier entry.
Result<std::vector<DisclosedList>> parseDisclosedRates(
    std::string_view content);

// A disclosed rate that does not hold.
struct RateMismatch {
  std::int64_t ID = 0;
  // The rate as written in the disclosure; none when it leaves the reward
  // out.
  std::optional<std::string> Disclosed;
  std::string Exact;  // the exact probability, 17 significant digits
};

// Compares a disclosure with the exact odds of its list. A reward ID's exact
// probability is the sum over the list's entries with that ID (0 for an ID
// the list lacks). Returns, in the disclosure's order, each disclosed rate
// further than `tolerance` from its exact probability, then, in list order,
// each reward ID with a positive probability that the disclosure leaves
// out. Requires: odds was computed for disclosed.Rewards.
std::vector<RateMismatch> compareDisclosedRates(
    const DisclosedList& disclosed, const UnlimitedOdds& odds,
    double tolerance = kDefaultRateTolerance);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_DISCLOSURE_H_

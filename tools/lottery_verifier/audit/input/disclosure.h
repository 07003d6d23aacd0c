// Disclosed rates: the probabilities an operator publishes for its weight
// lists, read from a JSON file and compared with the exact odds.
//
// The file is a JSON array of objects such as
//   {"weights": "1:Gold:1,2:990", "rates": {"1": 0.001, "2": "99.9%"}}
// holding a reward list's text and the probability disclosed per reward ID,
// as a JSON number or as a string of a decimal number, per cent when it
// ends in '%'. A rate is only as precise as its last written digit, and a
// JSON number no more precise than the double it reads as.
//
// An entry may say when its rates were in force: "from" (inclusive) and
// "until" (exclusive), each in the forms a ledger's "time" takes (an
// integer of Unix seconds or a string of an RFC 3339 date-time), either
// left out for an open end. Several entries for one list, whose times do
// not overlap, give its history.

#ifndef LOTTERY_VERIFIER_AUDIT_INPUT_DISCLOSURE_H_
#define LOTTERY_VERIFIER_AUDIT_INPUT_DISCLOSURE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/odds.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {

// How much further than the precision of its digits a disclosed rate may be
// from the exact one and match, by default.
inline constexpr double kDefaultRateTolerance = 0;

// One disclosed rate. Its value is exactly
// (Negative ? -1 : 1) * Digits * 10^Exponent as a probability: Digits holds
// the literal's decimal digits without leading zeros (empty for zero), and
// Exponent is that of its last written digit, two lower for a per cent.
// Its precision is half a unit of that digit, and for a JSON number at
// least half an ulp of Rate: a machine that wrote the double's shortest
// text meant the double, and any value that rounds to it.
struct DisclosedRate {
  std::int64_t ID = 0;
  std::string Literal;  // as written: a number's text or a string's content
  bool Quoted = false;  // Literal was a JSON string
  double Rate = 0;      // the value, rounded to a double
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
  // For a JSON number of a value other than 0: half the distance from Rate
  // to the next double away from zero is 2^HalfUlpExponent.
  std::optional<int> HalfUlpExponent;
  // The precision: the larger of 10^Exponent / 2 and half an ulp, rounded
  // to a double.
  double HalfWidth = 0;
};

// One object of the file.
struct DisclosedList {
  std::size_t Position = 0;          // 1-based, in the array
  std::string WeightsText;           // as given
  std::vector<RewardItem> Rewards;   // ParseRewardsString(WeightsText)
  std::vector<DisclosedRate> Rates;  // in the order of the file
  // When the entry is in force, in Unix seconds: From inclusive, Until
  // exclusive; none for an open end. From < Until when both are set.
  std::optional<std::int64_t> From;
  std::optional<std::int64_t> Until;
};

// Reads a disclosure file's content. Members other than "weights",
// "rates", "from" and "until" are ignored. Fails with checkJsonSyntax's message
// for content that is not JSON, or with the first of these, where N is the
// object's position from 1 and KIND a JSON kind (null, bool, number, string,
// array, object):
//   "expected an array of objects, found KIND"
//   "entry N: expected an object, found KIND"
//   "entry N: missing \"weights\"", "entry N: missing \"rates\""
//   "entry N: \"weights\" given twice", "entry N: \"rates\" given twice",
//     "entry N: \"from\" given twice", "entry N: \"until\" given twice"
//   "entry N: \"weights\" must be a string, found KIND"
//   "entry N: \"rates\" must be an object, found KIND"
//   "entry N: \"from\" must be a string or an integer, found KIND" (and for
//     "until")
//   "entry N: \"from\" is not a time" (and for "until")
//   "entry N: \"until\" is not after \"from\""
//   "entry N: reward ID KEY is not an integer" (KEY quoted, see quoteValue)
//   "entry N: rate of reward ID given twice"
//   "entry N: rate of reward ID must be a number or a string, found KIND"
//   "entry N: rate of reward ID is not a number or per cent"
//   "entry N: rate of reward ID is out of range"
//   "entry N: list of entry M given twice"
//   "entry N: list of entry M given twice for the same time"
// A reward ID key is a decimal int64 with an optional minus sign. A rate
// given as a string is a decimal number with an optional '%', nothing else:
// the integer part "0" or digits not starting with 0, then optionally a
// point and one or more digits ("12%", "0.76%", "0.5"; no sign, exponent or
// blank). A rate is out of range when its value is below 0 or above 1
// (exactly, as written: "-0" is 0, 1.0000000000000001 above 1), or when its
// value or its half-width is beyond what a double holds (underflow
// included). Two
// entries hold the same list when their parsed lists are equal (IDs, names
// and weights, in order), as a ledger's list and a disclosed one are
// matched; M is the earlier entry. A list may be given again only for a
// time that does not overlap: "given twice" when neither entry has a time,
// "given twice for the same time" when either has one and some instant is
// in both. A time is an int64 of Unix seconds or a string parseRfc3339
// reads; "until" must be later than "from".
Result<std::vector<DisclosedList>> parseDisclosedRates(
    std::string_view content);

// The periods of a disclosure's history: the times at which an entry
// starts or ends (every From and Until), sorted, each once; empty when no
// entry has a time. Period k, from 0 to the cuts' count, holds the times t
// with cuts[k - 1] <= t < cuts[k], open below for k = 0 and above for the
// last; within one period every entry is either in force throughout or
// not at all.
std::vector<std::int64_t> disclosurePeriods(
    const std::vector<DisclosedList>& lists);

// Returns whether `list` is in force throughout period `period` of `cuts`
// (disclosurePeriods of a disclosure holding it). Requires: period <=
// cuts.size().
bool inForce(const DisclosedList& list, std::span<const std::int64_t> cuts,
             std::size_t period);

// A disclosed rate that does not hold.
struct RateMismatch {
  std::int64_t ID = 0;
  // The rate as disclosed; none when the disclosure leaves the reward out.
  std::optional<DisclosedRate> Disclosed;
  std::string Exact;  // the exact probability, 17 significant digits
};

// Compares a disclosure with the exact odds of its list. A reward ID's exact
// probability is the sum over the list's entries with that ID (0 for an ID
// the list lacks). A disclosed rate holds when its exact probability p
// satisfies |p - value| <= precision + tolerance, computed exactly from the
// literal's digits, the half-width of its last digit or 2^HalfUlpExponent,
// whichever is larger, the count of draw values and the double `tolerance`
// (no rounding anywhere; the bounds included). Returns, in the disclosure's
// order, each disclosed rate that does not hold, then, in list order, each
// reward ID with a positive probability that the disclosure leaves out.
// Requires: odds was computed for disclosed.Rewards; tolerance is finite and
// not negative.
std::vector<RateMismatch> compareDisclosedRates(
    const DisclosedList& disclosed, const UnlimitedOdds& odds,
    double tolerance = kDefaultRateTolerance);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_INPUT_DISCLOSURE_H_

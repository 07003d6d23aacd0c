#include "tools/lottery_verifier/audit/input/disclosure.h"

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <cassert>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tools/lottery_verifier/base/int_hash.h"
#include "tools/lottery_verifier/io/json_reader.h"
#include "tools/lottery_verifier/io/quote.h"
#include "tools/lottery_verifier/text/byte_words.h"
#include "tools/lottery_verifier/text/rfc3339.h"

namespace lottery_verifier {
namespace {

Error entryError(std::size_t position, std::string_view message) {
  return Error{"entry " + std::to_string(position) + ": " +
               std::string(message)};
}

std::string found(JsonKind kind) {
  return ", found " + std::string(jsonKindName(kind));
}

std::optional<std::int64_t> parseRewardIDKey(std::string_view key) {
  std::int64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [stop, failure] = std::from_chars(key.data(), end, id);
  if (failure != std::errc() || stop != end) return std::nullopt;
  return id;
}

std::string rateOf(std::int64_t id) {
  return "rate of reward " + std::to_string(id);
}

// A decimal number as written: its sign, its digits and the exponent of
// the last one.
struct DecimalParts {
  bool Negative = false;
  std::string Digits;
  std::int64_t Exponent = 0;
};

// Exponents are read up to this size: far beyond a double's range, so that
// the saturated value is out of range just as the one written.
constexpr std::int64_t kExponentCap = 1000000000000;

// Moves `*at` past the digits of `text` there; returns how many.
std::size_t skipDigits(std::string_view text, std::size_t* at) {
  const std::size_t from = *at;
  while (*at < text.size() && isAsciiDigit(text[*at])) ++*at;
  return *at - from;
}

// Reads the exponent part of a JSON number ("e-5", "E+05"), if `*at` stands
// at one, adding its value (saturated at kExponentCap) to `*exponent`.
// Returns false for an 'e' without digits.
bool readExponent(std::string_view text, std::size_t* at,
                  std::int64_t* exponent) {
  if (*at == text.size() || (text[*at] != 'e' && text[*at] != 'E')) {
    return true;
  }
  ++*at;
  const bool negative = *at < text.size() && text[*at] == '-';
  if (*at < text.size() && (text[*at] == '-' || text[*at] == '+')) ++*at;
  std::int64_t value = 0;
  const std::size_t from = *at;
  for (; *at < text.size() && isAsciiDigit(text[*at]); ++*at) {
    value = std::min(value * 10 + (text[*at] - '0'), kExponentCap);
  }
  *exponent += negative ? -value : value;
  return *at > from;
}

// Reads a decimal at `*at` in `text` and moves `*at` past it: JSON's number
// grammar when `json`, else the same without sign and exponent. Returns
// none when the text there does not follow it; the digits come as written,
// leading zeros included.
std::optional<DecimalParts> readDecimal(std::string_view text, bool json,
                                        std::size_t* at) {
  DecimalParts parts;
  if (json && *at < text.size() && text[*at] == '-') {
    parts.Negative = true;
    ++*at;
  }
  const std::size_t integer = *at;
  const std::size_t count = skipDigits(text, at);
  if (count == 0 || (text[integer] == '0' && count > 1)) return std::nullopt;
  parts.Digits.assign(text.substr(integer, count));
  if (*at < text.size() && text[*at] == '.') {
    const std::size_t fraction = ++*at;
    const std::size_t places = skipDigits(text, at);
    if (places == 0) return std::nullopt;
    parts.Digits.append(text.substr(fraction, places));
    parts.Exponent = -static_cast<std::int64_t>(places);
  }
  if (json && !readExponent(text, at, &parts.Exponent)) return std::nullopt;
  return parts;
}

// Reads a rate as written: a JSON number's literal, or a string's content
// with a '%' at its end for per cent. Returns none when it is neither; the
// digits come without leading zeros.
std::optional<DecimalParts> readRateLiteral(std::string_view literal,
                                            bool quoted) {
  std::size_t at = 0;
  std::optional<DecimalParts> parts = readDecimal(literal, !quoted, &at);
  if (parts && quoted && at < literal.size() && literal[at] == '%') {
    parts->Exponent -= 2;
    ++at;
  }
  if (!parts || at != literal.size()) return std::nullopt;
  parts->Digits.erase(0, parts->Digits.find_first_not_of('0'));
  return parts;
}

// Returns the double nearest to (negative ? -1 : 1) * digits * 10^exponent,
// or none when that is beyond a double's range (underflow included).
std::optional<double> decimalDouble(bool negative, std::string_view digits,
                                    std::int64_t exponent) {
  std::string text = negative ? "-" : "";
  text.append(digits.empty() ? "0" : digits);
  text.append("e").append(std::to_string(exponent));
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc() || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Returns whether (negative ? -1 : 1) * digits * 10^exponent lies in
// [0, 1]. Requires: digits has no leading zero.
bool isProbability(bool negative, std::string_view digits,
                   std::int64_t exponent) {
  if (digits.empty()) return true;
  if (negative) return false;
  // Digits left of the point: none or one digit for a value up to 1.
  const std::int64_t whole =
      static_cast<std::int64_t>(digits.size()) + exponent;
  if (whole != 1) return whole < 1;
  return digits.find_first_not_of('0', 1) == std::string_view::npos &&
         digits[0] == '1';
}

// Returns e such that half the distance from `value` to the next double
// away from zero is 2^e. Requires: value is finite and not 0.
int halfUlpExponent(double value) {
  int exponent = 0;
  std::frexp(value, &exponent);  // |value| in [2^(exponent-1), 2^exponent)
  const int ulp = std::max(exponent - std::numeric_limits<double>::digits,
                           std::numeric_limits<double>::min_exponent -
                               std::numeric_limits<double>::digits);
  return ulp - 1;
}

// Reads the rate of reward `id`; the reader stands before its value. Fails
// with the message that follows "entry N: ".
Result<DisclosedRate> readRate(JsonReader* reader, std::int64_t id) {
  DisclosedRate rate;
  rate.ID = id;
  const JsonKind kind = reader->PeekKind();
  if (kind == JsonKind::kString) {
    rate.Literal = reader->ReadString();
    rate.Quoted = true;
  } else if (kind == JsonKind::kNumber) {
    rate.Literal = reader->ReadNumber();
  } else {
    return Error{rateOf(id) + " must be a number or a string" + found(kind)};
  }
  std::optional<DecimalParts> parts =
      readRateLiteral(rate.Literal, rate.Quoted);
  if (!parts) return Error{rateOf(id) + " is not a number or per cent"};
  const std::optional<double> value =
      decimalDouble(parts->Negative, parts->Digits, parts->Exponent);
  const std::optional<double> halfWidth =
      decimalDouble(false, "5", parts->Exponent - 1);
  if (!value || !halfWidth ||
      !isProbability(parts->Negative, parts->Digits, parts->Exponent)) {
    return Error{rateOf(id) + " is out of range"};
  }
  // A half-width within a double's range bounds the exponent, and with the
  // value the number of digits, to a few hundred.
  rate.Rate = *value;
  rate.Negative = parts->Negative;
  rate.Digits = std::move(parts->Digits);
  rate.Exponent = static_cast<int>(parts->Exponent);
  rate.HalfWidth = *halfWidth;
  if (!rate.Quoted && rate.Rate != 0) {
    rate.HalfUlpExponent = halfUlpExponent(rate.Rate);
    rate.HalfWidth =
        std::max(rate.HalfWidth, std::ldexp(1.0, *rate.HalfUlpExponent));
  }
  return rate;
}

// Reads the "rates" object; the reader stands before its '{'. Fails with
// the first fault.
Status readRates(JsonReader* reader, DisclosedList* list) {
  reader->EnterObject();
  std::unordered_set<std::int64_t> ids;
  std::string key;
  while (reader->NextMember(&key)) {
    const std::optional<std::int64_t> id = parseRewardIDKey(key);
    if (!id) {
      return entryError(list->Position,
                        "reward ID " + quoteValue(key) + " is not an integer");
    }
    if (!ids.insert(*id).second) {
      return entryError(list->Position, rateOf(*id) + " given twice");
    }
    Result<DisclosedRate> rate = readRate(reader, *id);
    if (!rate) return entryError(list->Position, rate.error().Message);
    list->Rates.push_back(std::move(rate).value());
  }
  return Status();
}

// Reads the value of "from" or "until" (`key`) into `*time`; the reader
// stands before it. Fails with the message that follows "entry N: ".
Status readTime(JsonReader* reader, std::string_view key,
                std::optional<std::int64_t>* time) {
  const JsonKind kind = reader->PeekKind();
  const Error notATime{"\"" + std::string(key) + "\" is not a time"};
  if (kind == JsonKind::kNumber) {
    // Unix seconds, as a ledger's time: an integer of 64 bits.
    const std::string_view text = reader->ReadNumber();
    std::int64_t seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, seconds);
    if (failure != std::errc() || stop != end) return notATime;
    *time = seconds;
    return Status();
  }
  if (kind != JsonKind::kString) {
    return Error{"\"" + std::string(key) + "\" must be a string or an integer" +
                 found(kind)};
  }
  Result<std::int64_t> seconds = parseRfc3339(reader->ReadString());
  if (!seconds) return notATime;
  *time = seconds.value();
  return Status();
}

// Reads one object of the array; the reader stands before its value.
Result<DisclosedList> readList(JsonReader* reader, std::size_t position) {
  DisclosedList list;
  list.Position = position;
  const JsonKind kind = reader->PeekKind();
  if (kind != JsonKind::kObject) {
    return entryError(position, "expected an object" + found(kind));
  }
  bool haveWeights = false;
  bool haveRates = false;
  bool haveFrom = false;
  bool haveUntil = false;
  reader->EnterObject();
  std::string key;
  while (reader->NextMember(&key)) {
    bool* seen = key == "weights" ? &haveWeights
                 : key == "rates" ? &haveRates
                 : key == "from"  ? &haveFrom
                 : key == "until" ? &haveUntil
                                  : nullptr;
    if (seen == nullptr) {
      reader->SkipValue();
      continue;
    }
    if (*seen) return entryError(position, "\"" + key + "\" given twice");
    *seen = true;
    const JsonKind valueKind = reader->PeekKind();
    if (seen == &haveFrom || seen == &haveUntil) {
      Status read =
          readTime(reader, key, seen == &haveFrom ? &list.From : &list.Until);
      if (!read) return entryError(position, read.error().Message);
    } else if (seen == &haveWeights) {
      if (valueKind != JsonKind::kString) {
        return entryError(position,
                          "\"weights\" must be a string" + found(valueKind));
      }
      list.WeightsText = reader->ReadString();
    } else {
      if (valueKind != JsonKind::kObject) {
        return entryError(position,
                          "\"rates\" must be an object" + found(valueKind));
      }
      if (Status read = readRates(reader, &list); !read) return read.error();
    }
  }
  if (!haveWeights) return entryError(position, "missing \"weights\"");
  if (!haveRates) return entryError(position, "missing \"rates\"");
  if (list.From && list.Until && *list.Until <= *list.From) {
    return entryError(position, "\"until\" is not after \"from\"");
  }
  list.Rewards = ParseRewardsString(list.WeightsText);
  return list;
}

// Whether some instant is in force for both `a` and `b`.
bool overlap(const DisclosedList& a, const DisclosedList& b) {
  auto before = [](const DisclosedList& early, const DisclosedList& late) {
    return early.Until && late.From && *early.Until <= *late.From;
  };
  return !before(a, b) && !before(b, a);
}

bool hasTime(const DisclosedList& list) { return list.From || list.Until; }

// A hash of a parsed list: lists equal as the audit matches them (IDs,
// names and numbers, in order) hash alike.
std::size_t listHash(const std::vector<RewardItem>& rewards) {
  std::size_t hash = rewards.size();
  auto mix = [&hash](std::size_t part) {
    hash = static_cast<std::size_t>(combineHash(hash, part));
  };
  for (const RewardItem& item : rewards) {
    mix(std::hash<std::int64_t>{}(item.ID));
    mix(std::hash<std::string>{}(item.Name));
    mix(std::hash<std::int64_t>{}(item.Weight));
    mix(std::hash<std::int64_t>{}(item.Count));
  }
  return hash;
}

// The lists read so far, to find one given again.
class ListsSeen {
 public:
  // Fails with "entry N: list of entry M given twice" (" for the same
  // time" when either has a time) when `list` equals the list of an
  // earlier entry M of `lists` whose time overlaps its own; `lists` holds
  // every list read so far (and never `list`). Otherwise records `list` as
  // read.
  Status Add(const std::vector<DisclosedList>& lists,
             const DisclosedList& list) {
    const std::size_t hash = listHash(list.Rewards);
    auto [from, to] = byHash_.equal_range(hash);
    for (; from != to; ++from) {
      const DisclosedList& earlier = lists[from->second];
      if (earlier.Rewards != list.Rewards || !overlap(earlier, list)) continue;
      const bool timed = hasTime(earlier) || hasTime(list);
      return entryError(list.Position, "list of entry " +
                                           std::to_string(earlier.Position) +
                                           " given twice" +
                                           (timed ? " for the same time" : ""));
    }
    byHash_.emplace(hash, lists.size());
    return Status();
  }

 private:
  std::unordered_multimap<std::size_t, std::size_t> byHash_;  // to an index
};

using boost::multiprecision::cpp_int;

cpp_int bigInteger(const Uint128& value) {
  return (cpp_int(static_cast<std::uint64_t>(value >> 64)) << 64) |
         cpp_int(static_cast<std::uint64_t>(value));
}

// A finite double as Mantissa * 2^Exponent, exactly.
struct BinaryParts {
  std::uint64_t Mantissa = 0;
  int Exponent = 0;
};

BinaryParts binaryParts(double value) {
  if (value == 0) return {};
  int exponent = 0;
  // The fraction has at most 53 significant bits: times 2^53 it is whole.
  const double fraction = std::frexp(value, &exponent);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// Whether count / 2^valueBits lies within the rate's precision + tolerance of
// the rate's value. Exact: each quantity is multiplied by 2^shift * den, where
// 10^rate.Exponent = num / den, which makes every one an integer. The
// bounds are included: a probability exactly half a unit from the rate
// rounds to it when halves round up. The parse bounds rate.Digits and
// rate.Exponent to a few hundred digits, so the integers stay small.
bool rateHolds(const Uint128& count, int valueBits, const DisclosedRate& rate,
               double tolerance) {
  const BinaryParts slack = binaryParts(tolerance);
  const int ulp = rate.HalfUlpExponent.value_or(0);
  const int shift = std::max({valueBits, 1, -slack.Exponent, -ulp});
  const cpp_int power =
      boost::multiprecision::pow(cpp_int(10), std::abs(rate.Exponent));
  const cpp_int num = rate.Exponent >= 0 ? power : cpp_int(1);
  const cpp_int den = rate.Exponent >= 0 ? cpp_int(1) : power;
  const cpp_int exact = (bigInteger(count) << (shift - valueBits)) * den;
  // Digits has no leading zero, which would make it octal.
  const cpp_int digits =
      rate.Digits.empty() ? cpp_int(0) : cpp_int(rate.Digits.c_str());
  const cpp_int value = (rate.Negative ? -digits : digits) * num << shift;
  const cpp_int halfWidth =
      rate.HalfUlpExponent
          ? std::max<cpp_int>(num << (shift - 1), den << (shift + ulp))
          : num << (shift - 1);
  const cpp_int widening = cpp_int(slack.Mantissa) * den
                           << (slack.Exponent + shift);
  return abs(exact - value) <= halfWidth + widening;
}

}  // namespace

Result<std::vector<DisclosedList>> parseDisclosedRates(
    std::string_view content) {
  if (Status syntax = checkJsonSyntax(content); !syntax) return syntax.error();
  JsonReader reader(content);
  const JsonKind kind = reader.PeekKind();
  if (kind != JsonKind::kArray) {
    return Error{"expected an array of objects" + found(kind)};
  }
  std::vector<DisclosedList> lists;
  ListsSeen seen;
  reader.EnterArray();
  while (reader.NextElement()) {
    Result<DisclosedList> list = readList(&reader, lists.size() + 1);
    if (!list) return list.error();
    if (Status added = seen.Add(lists, list.value()); !added) {
      return added.error();
    }
    lists.push_back(std::move(list).value());
  }
  return lists;
}

std::vector<std::int64_t> disclosurePeriods(
    const std::vector<DisclosedList>& lists) {
  std::vector<std::int64_t> cuts;
  for (const DisclosedList& list : lists) {
    if (list.From) cuts.push_back(*list.From);
    if (list.Until) cuts.push_back(*list.Until);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

bool inForce(const DisclosedList& list, std::span<const std::int64_t> cuts,
             std::size_t period) {
  assert(period <= cuts.size());
  // The period starts at cuts[period - 1] and ends at cuts[period]; every
  // From and Until is a cut, so none falls inside it.
  const bool started =
      !list.From || (period > 0 && *list.From <= cuts[period - 1]);
  const bool going =
      !list.Until || (period < cuts.size() && cuts[period] <= *list.Until);
  return started && going;
}

std::vector<RateMismatch> compareDisclosedRates(const DisclosedList& disclosed,
                                                const UnlimitedOdds& odds,
                                                double tolerance) {
  assert(disclosed.Rewards.size() == odds.Entries.size());
  assert(std::isfinite(tolerance) && tolerance >= 0);
  // Each reward ID's count of draw values, IDs in the order of the list.
  std::vector<std::int64_t> ids;
  std::unordered_map<std::int64_t, Uint128> counts;
  for (std::size_t i = 0; i < disclosed.Rewards.size(); ++i) {
    const std::int64_t id = disclosed.Rewards[i].ID;
    auto [it, added] = counts.try_emplace(id, 0);
    if (added) ids.push_back(id);
    it->second += odds.Entries[i].Count;
  }
  const Uint128 space = Uint128{1} << odds.ValueBits;
  std::vector<RateMismatch> mismatches;
  std::unordered_set<std::int64_t> disclosedIDs;
  for (const DisclosedRate& rate : disclosed.Rates) {
    disclosedIDs.insert(rate.ID);
    const auto it = counts.find(rate.ID);
    const Uint128 count = it == counts.end() ? 0 : it->second;
    if (!rateHolds(count, odds.ValueBits, rate, tolerance)) {
      mismatches.push_back(
          {rate.ID, rate, formatRatio(count, space, kOddsDigits)});
    }
  }
  for (std::int64_t id : ids) {
    const Uint128 count = counts[id];
    if (count > 0 && !disclosedIDs.contains(id)) {
      mismatches.push_back(
          {id, std::nullopt, formatRatio(count, space, kOddsDigits)});
    }
  }
  return mismatches;
}

}  // namespace lottery_verifier

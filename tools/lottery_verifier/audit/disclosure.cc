/*
 * Reads published rates from JSON and compares them with exact odds. parseDisclosedRates checks
 * the syntax of the whole text, then walks it once: readList takes each object, readRates its
 * rates, and ListsSeen refuses a reward list that an earlier entry already gave. The first fault
 * ends the reading, and its message names the entry. compareDisclosedRates works separately on one
 * list and its odds, adding up draw counts per reward ID before it compares.
 */
#include "tools/lottery_verifier/audit/disclosure.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tools/lottery_verifier/main/json_reader.h"
#include "tools/lottery_verifier/main/quote.h"

namespace lottery_verifier {
namespace {

// Puts the 1-based place in the array before a message, so the faulty object can be found in the
// file.
Error entryError(std::size_t position, std::string_view message) {
  return Error{"entry " + std::to_string(position) + ": " +
               std::string(message)};
}

// The tail of the messages about a wrong kind of value; it brings its own comma.
std::string found(JsonKind kind) {
  return ", found " + std::string(jsonKindName(kind));
}

// Accepts a key only if all of it is a decimal int64: "-5" passes, while "", "+1", "1a" and a
// number beyond the range give none. Leading zeros pass, so "007" is 7.
std::optional<std::int64_t> parseRewardIDKey(std::string_view key) {
  std::int64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [stop, failure] = std::from_chars(key.data(), end, id);
  if (failure != std::errc() || stop != end) return std::nullopt;
  return id;
}

// The shared subject of the messages about one rate, by its parsed ID rather than the key as
// written.
std::string rateOf(std::int64_t id) {
  return "rate of reward " + std::to_string(id);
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
    // Compares parsed IDs and not key texts, so "7" and "007" in one object count as the same
    // reward given twice.
    if (!ids.insert(*id).second) {
      return entryError(list->Position, rateOf(*id) + " given twice");
    }
    const JsonKind kind = reader->PeekKind();
    if (kind != JsonKind::kNumber) {
      return entryError(list->Position,
                        rateOf(*id) + " must be a number" + found(kind));
    }
    const std::string_view literal = reader->ReadNumber();
    double value = 0;
    const char* end = literal.data() + literal.size();
    const auto [stop, failure] = std::from_chars(literal.data(), end, value);
    // Out of range here means that the number does not fit a double, as with 1e999. A value such
    // as 1.5 is accepted and left for the comparison with the exact rate.
    if (failure != std::errc() || stop != end || !std::isfinite(value)) {
      return entryError(list->Position, rateOf(*id) + " is out of range");
    }
    // Keeps the literal beside the value so that a mismatch can quote the rate as the file wrote
    // it, not as a double prints.
    list->Rates.push_back({*id, value, std::string(literal)});
  }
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
  reader->EnterObject();
  std::string key;
  while (reader->NextMember(&key)) {
    // The pointer does two jobs: it finds the flag that detects a repeated member, and it tells
    // further down which of the two members is being read.
    bool* seen = key == "weights" ? &haveWeights
                 : key == "rates" ? &haveRates
                                  : nullptr;
    if (seen == nullptr) {
      // The value has to be consumed even though it is ignored, or the reader would not stand at
      // the next member.
      reader->SkipValue();
      continue;
    }
    if (*seen) return entryError(position, "\"" + key + "\" given twice");
    *seen = true;
    const JsonKind valueKind = reader->PeekKind();
    if (seen == &haveWeights) {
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
  // Tested only after the loop because the two members may come in either order. An empty "rates"
  // object counts as present.
  if (!haveWeights) return entryError(position, "missing \"weights\"");
  if (!haveRates) return entryError(position, "missing \"rates\"");
  list.Rewards = ParseRewardsString(list.WeightsText);
  return list;
}

// A hash of a parsed list: lists equal as the audit matches them (IDs,
// names and numbers, in order) hash alike.
std::size_t listHash(const std::vector<RewardItem>& rewards) {
  std::size_t hash = rewards.size();
  // Each step mixes in the hash so far, so the order of the entries counts. Only fields that the
  // comparison of RewardItem looks at belong here: mixing in another would let equal lists hash
  // apart and a repeated list go unnoticed.
  auto mix = [&hash](std::size_t part) {
    hash ^= part + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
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
  // Fails with "entry N: list of entry M given twice" when `list` equals
  // the list of an earlier entry M of `lists`, which holds every list read
  // so far (and never `list`); otherwise records `list` as read.
  Status Add(const std::vector<DisclosedList>& lists,
             const DisclosedList& list) {
    const std::size_t hash = listHash(list.Rewards);
    auto [from, to] = byHash_.equal_range(hash);
    for (; from != to; ++from) {
      const DisclosedList& earlier = lists[from->second];
      // Different lists can share a hash, so only a full comparison decides.
      if (earlier.Rewards != list.Rewards) continue;
      return entryError(
          list.Position,
          "list of entry " + std::to_string(earlier.Position) + " given twice");
    }
    // Stores the index that `list` is about to get, so the caller must append it to `lists` right
    // after a success and before the next Add.
    byHash_.emplace(hash, lists.size());
    return Status();
  }

 private:
  std::unordered_multimap<std::size_t, std::size_t> byHash_;  // to an index
};

}  // namespace

// Returns all entries or the first fault, never a partial result. An empty array gives an empty
// vector.
Result<std::vector<DisclosedList>> parseDisclosedRates(
    std::string_view content) {
  // Checking the whole text first is what allows the walk below to use the reader without a path
  // for malformed JSON.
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
    // Each element is either appended or ends the parse, so the size plus one is the element's
    // place in the array.
    Result<DisclosedList> list = readList(&reader, lists.size() + 1);
    if (!list) return list.error();
    if (Status added = seen.Add(lists, list.value()); !added) {
      return added.error();
    }
    lists.push_back(std::move(list).value());
  }
  return lists;
}

// Makes two passes: over the disclosed rates for wrong values, then over the list's IDs for
// rewards left out. Entries of `odds` are paired with those of the list by index.
std::vector<RateMismatch> compareDisclosedRates(const DisclosedList& disclosed,
                                                const UnlimitedOdds& odds,
                                                double tolerance) {
  assert(disclosed.Rewards.size() == odds.Entries.size());
  // Each reward ID's count of draw values, IDs in the order of the list.
  std::vector<std::int64_t> ids;
  std::unordered_map<std::int64_t, Uint128> counts;
  for (std::size_t i = 0; i < disclosed.Rewards.size(); ++i) {
    const std::int64_t id = disclosed.Rewards[i].ID;
    // A repeated ID finds its existing sum and is not added to `ids` again, so entries of one
    // reward count together and the second pass reports it at most once.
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
    // An ID the list lacks has an exact rate of 0, so disclosing 0 for it is no mismatch.
    const Uint128 count = it == counts.end() ? 0 : it->second;
    // Divides by 2^ValueBits through the exponent: a count of 2^60 with 64 bits gives 0.0625. Only
    // the conversion of a large count to double can round.
    const double exact =
        std::ldexp(static_cast<double>(count), -odds.ValueBits);
    // A difference equal to the tolerance still passes. The reported exact rate is formatted from
    // the integers, not from this double.
    if (std::fabs(rate.Rate - exact) > tolerance) {
      mismatches.push_back(
          {rate.ID, rate.Literal, formatRatio(count, space, kOddsDigits)});
    }
  }
  for (std::int64_t id : ids) {
    const Uint128 count = counts[id];
    // A reward that can never be drawn may be left out of the disclosure.
    if (count > 0 && !disclosedIDs.contains(id)) {
      mismatches.push_back(
          {id, std::nullopt, formatRatio(count, space, kOddsDigits)});
    }
  }
  return mismatches;
}

}  // namespace lottery_verifier

// Fuzzes the reader of disclosed rates: any content is read or refused
// with a message, never a crash; every list read compares with its odds,
// a disclosure of exactly its own rates, as numbers or per cent, has no
// mismatch, and no two entries of one list are in force in one period of
// the history.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/input/disclosure.h"

namespace lv = lottery_verifier;

namespace {

// Each reward ID of `list` with its exact probability to 17 significant
// digits, read back through the disclosure reader: a number, or a string
// in per cent.
std::vector<lv::DisclosedRate> exactRates(const lv::DisclosedList& list,
                                          const lv::UnlimitedOdds& odds,
                                          bool perCent) {
  std::string rates;
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < list.Rewards.size(); ++i) {
    const std::int64_t id = list.Rewards[i].ID;
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
    lv::Uint128 count = 0;
    for (std::size_t j = i; j < list.Rewards.size(); ++j) {
      if (list.Rewards[j].ID == id) count += odds.Entries[j].Count;
    }
    const lv::Uint128 space = lv::Uint128{1} << odds.ValueBits;
    rates.append(rates.empty() ? "{\"" : ",\"");
    rates.append(std::to_string(id)).append("\":");
    if (perCent) {
      rates.append("\"")
          .append(lv::formatRatio(count * 100, space, lv::kOddsDigits))
          .append("%\"");
    } else {
      rates.append(lv::formatRatio(count, space, lv::kOddsDigits));
    }
  }
  lv::Result<std::vector<lv::DisclosedList>> read = lv::parseDisclosedRates(
      "[{\"weights\":\"\",\"rates\":" + (rates.empty() ? "{" : rates) + "}}]");
  if (!read) std::abort();
  return read.value()[0].Rates;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  lv::Result<std::vector<lv::DisclosedList>> lists = lv::parseDisclosedRates(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!lists) {
    if (lists.error().Message.empty()) std::abort();
    return 0;
  }
  const std::vector<lv::DisclosedList>& read = lists.value();
  const std::vector<std::int64_t> cuts = lv::disclosurePeriods(read);
  if (std::adjacent_find(cuts.begin(), cuts.end(),
                         [](std::int64_t a, std::int64_t b) {
                           return a >= b;
                         }) != cuts.end()) {
    std::abort();
  }
  // Pairs of entries in every period: small histories only.
  if (read.size() <= 64) {
    for (std::size_t period = 0; period <= cuts.size(); ++period) {
      for (std::size_t a = 0; a < read.size(); ++a) {
        for (std::size_t b = a + 1; b < read.size(); ++b) {
          if (read[a].Rewards == read[b].Rewards &&
              lv::inForce(read[a], cuts, period) &&
              lv::inForce(read[b], cuts, period)) {
            std::abort();
          }
        }
      }
    }
  }
  for (const lv::DisclosedList& list : read) {
    lv::Result<lv::UnlimitedOdds> odds = lv::ComputeUnlimitedOdds(list.Rewards);
    if (!odds) continue;
    for (const lv::RateMismatch& mismatch :
         lv::compareDisclosedRates(list, odds.value())) {
      if (mismatch.Exact.empty()) std::abort();
      // Every rate read has a precision a JSON number can hold.
      if (mismatch.Disclosed &&
          !(mismatch.Disclosed->HalfWidth > 0 &&
            std::isfinite(mismatch.Disclosed->HalfWidth))) {
        std::abort();
      }
    }
    // The exact rates, disclosed as they are, hold: as numbers and as per
    // cent, whose digits are as precise.
    for (const bool perCent : {false, true}) {
      lv::DisclosedList exact = list;
      exact.Rates = exactRates(list, odds.value(), perCent);
      if (!lv::compareDisclosedRates(exact, odds.value()).empty()) {
        std::abort();
      }
    }
  }
  return 0;
}

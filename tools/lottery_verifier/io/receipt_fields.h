// The fields of a receipt and of a ledger record, and the table of the JSON
// keys that fill them: a key names its field exactly or under simple case
// folding. Both the receipt decoder and the ledger-line decoder look keys
// up here.

#ifndef LOTTERY_VERIFIER_IO_RECEIPT_FIELDS_H_
#define LOTTERY_VERIFIER_IO_RECEIPT_FIELDS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tools/lottery_verifier/text/byte_words.h"

namespace lottery_verifier {

// The parameters of one draw as a receipt file gives them, under the JSON
// keys mode, seed, issue_id, user_id, salt, weights, slot_index and rewards.
// A member that is missing leaves its field empty or 0.
struct Receipt {
  std::string Mode;  // "unlimited" or "ichiban"
  std::string Seed;
  std::int64_t IssueID = 0;
  std::int64_t UserID = 0;
  std::string Salt;
  std::string Weights;
  std::int64_t SlotIndex = 0;
  std::string Rewards;

  bool operator==(const Receipt&) const = default;
};

// One record of a ledger: a receipt and four more optional keys,
// reward_id (integer), seed_hash (string), time (an integer of Unix
// seconds, or a string of an RFC 3339 date-time held as its Unix seconds)
// and stake (a non-negative integer: the wager in the smallest unit of its
// currency, 0 for unknown); each unset when missing or null.
struct LedgerRecord {
  Receipt Draw;
  std::optional<std::int64_t> RewardID;
  std::optional<std::string> SeedHash;
  std::optional<std::int64_t> Time;
  std::optional<std::int64_t> Stake;

  bool operator==(const LedgerRecord&) const = default;
};

// One key and the text or integer field it fills: a field of the receipt,
// or for a ledger key an optional one of the record. An integer field with
// TakesTimeText takes a string too: an RFC 3339 date-time (parseRfc3339),
// stored as its Unix seconds. An integer field with NonNegative takes no
// negative number.
struct ReceiptField {
  std::string_view Key;
  std::string Receipt::*Text = nullptr;
  std::int64_t Receipt::*Integer = nullptr;
  std::optional<std::string> LedgerRecord::*LedgerText = nullptr;
  std::optional<std::int64_t> LedgerRecord::*LedgerInteger = nullptr;
  bool TakesTimeText = false;
  bool NonNegative = false;

  bool IsText() const { return Text != nullptr || LedgerText != nullptr; }
  bool IsLedger() const {
    return LedgerText != nullptr || LedgerInteger != nullptr;
  }
  // The field's type in the messages of a value it cannot take.
  std::string_view TypeName() const {
    return IsText()        ? "string"
           : TakesTimeText ? "timestamp"
           : NonNegative   ? "non-negative int64"
                           : "int64";
  }
};

// Every field: the receipt's keys, then the ledger's. A field is named
// elsewhere by its index here.
inline constexpr ReceiptField kReceiptFields[] = {
    {"mode", &Receipt::Mode, nullptr},
    {"seed", &Receipt::Seed, nullptr},
    {"issue_id", nullptr, &Receipt::IssueID},
    {"user_id", nullptr, &Receipt::UserID},
    {"salt", &Receipt::Salt, nullptr},
    {"weights", &Receipt::Weights, nullptr},
    {"slot_index", nullptr, &Receipt::SlotIndex},
    {"rewards", &Receipt::Rewards, nullptr},
    {"reward_id", nullptr, nullptr, nullptr, &LedgerRecord::RewardID},
    {"seed_hash", nullptr, nullptr, &LedgerRecord::SeedHash, nullptr},
    {"time", nullptr, nullptr, nullptr, &LedgerRecord::Time, true},
    {"stake", nullptr, nullptr, nullptr, &LedgerRecord::Stake, false, true},
};

// Returns the field whose key `key` names, ledger keys included when
// `ledger` is set, or nullptr for a key of no such field. A key names a
// field when it equals the field's key, or does once folded: ASCII letters
// to lower case, U+017F (long s) to s and U+212A (Kelvin sign) to k.
const ReceiptField* findReceiptField(std::string_view key, bool ledger);

// Stores `value` in the integer field `field` of `record`.
// Requires: !field.IsText().
inline void storeInteger(const ReceiptField& field, std::int64_t value,
                         LedgerRecord& record) {
  if (field.LedgerInteger != nullptr) {
    record.*field.LedgerInteger = value;
  } else {
    record.Draw.*field.Integer = value;
  }
}

// The exact lookup behind findReceiptField, inline because the ledger-line
// decoder looks up every key of every line; not for other callers.
namespace receipt_fields_internal {

// The lengths of the shortest and the longest field key.
inline constexpr std::pair<std::size_t, std::size_t> kKeyLengths = [] {
  std::pair<std::size_t, std::size_t> lengths{kReceiptFields[0].Key.size(),
                                              kReceiptFields[0].Key.size()};
  for (const ReceiptField& field : kReceiptFields) {
    lengths.first = std::min(lengths.first, field.Key.size());
    lengths.second = std::max(lengths.second, field.Key.size());
  }
  return lengths;
}();
inline constexpr std::size_t kShortestKey = kKeyLengths.first;
inline constexpr std::size_t kLongestKey = kKeyLengths.second;
static_assert(kShortestKey >= 4 && kLongestKey <= 16);

// The most fields whose keys have one length, over `fields`.
template <std::size_t N>
constexpr std::size_t mostOfOneLength(const ReceiptField (&fields)[N]) {
  std::size_t most = 0;
  for (const ReceiptField& field : fields) {
    std::size_t same = 0;
    for (const ReceiptField& other : fields) {
      same += other.Key.size() == field.Key.size() ? 1 : 0;
    }
    most = std::max(most, same);
  }
  return most;
}

// The fields by the length of their keys: at each length, those of
// kReceiptFields with keys of that length in table order, then nullptr
// where fewer than kMostOfOneLength have it.
inline constexpr std::size_t kMostOfOneLength = mostOfOneLength(kReceiptFields);
using FieldsOfLength = std::array<const ReceiptField*, kMostOfOneLength>;
inline constexpr std::array<FieldsOfLength, kLongestKey + 1> kFieldsByLength =
    [] {
      std::array<FieldsOfLength, kLongestKey + 1> table{};
      for (const ReceiptField& field : kReceiptFields) {
        FieldsOfLength& same = table.at(field.Key.size());
        *std::find(same.begin(), same.end(), nullptr) = &field;
      }
      return table;
    }();

// True when the `size` bytes at `a` and `b` are equal, for keys of field
// length: two overlapping loads from each, no call.
inline bool sameKeyBytes(const char* a, const char* b, std::size_t size) {
  if (size >= 8) {
    return loadWord(a) == loadWord(b) &&
           loadWord(a + size - 8) == loadWord(b + size - 8);
  }
  auto load4 = [](const char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  return load4(a) == load4(b) && load4(a + size - 4) == load4(b + size - 4);
}

// Returns the field whose key is exactly `key`, ledger keys included, or
// nullptr.
inline const ReceiptField* findExactField(std::string_view key) {
  if (key.size() < kShortestKey || key.size() > kLongestKey) return nullptr;
  for (const ReceiptField* field : kFieldsByLength[key.size()]) {
    if (field == nullptr) break;
    if (sameKeyBytes(field->Key.data(), key.data(), key.size())) return field;
  }
  return nullptr;
}

// Returns the field a key names under simple case folding, or nullptr.
const ReceiptField* findFieldFolded(std::string_view key);

}  // namespace receipt_fields_internal

inline const ReceiptField* findReceiptField(std::string_view key, bool ledger) {
  const ReceiptField* field = receipt_fields_internal::findExactField(key);
  if (field == nullptr) field = receipt_fields_internal::findFieldFolded(key);
  return field != nullptr && (ledger || !field->IsLedger()) ? field : nullptr;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_RECEIPT_FIELDS_H_

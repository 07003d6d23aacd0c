// Reward records and the text form of a reward list, such as
// "101:2,102:Gold Coin:5".

#ifndef LOTTERY_VERIFIER_VERIFY_REWARDS_H_
#define LOTTERY_VERIFIER_VERIFY_REWARDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lottery_verifier {

// One reward of a draw. The same number fills Weight (read by the unlimited
// draw) and Count (read by the ichiban draw).
struct RewardItem {
  std::int64_t ID = 0;
  std::string Name;
  std::int64_t Weight = 0;
  std::int64_t Count = 0;

  bool operator==(const RewardItem&) const = default;
};

void PrintTo(const RewardItem& item, std::ostream* os);

// Parses a reward list: entries cut at ",", each trimmed of ASCII and Unicode
// white space (not U+200B or U+FEFF) and cut at ":" into "ID:number" (named
// "Item-ID") or "ID:name:number"; empty entries and entries with another
// number of fields are skipped. Numbers that are malformed read as 0; numbers
// beyond the signed 64-bit range read as the nearest limit. Never fails; the
// entries keep the order of the text.
std::vector<RewardItem> ParseRewardsString(std::string_view text);

// Room for the name of an "ID:number" entry: "Item-" and an int64.
using ItemNameBuffer = std::array<char, 32>;

// One entry of a reward list as RewardListReader reads it: the numbers
// parsed, the name still a view of the text.
struct RewardEntry {
  std::int64_t ID = 0;
  // The name field exactly as written; empty for an "ID:number" entry,
  // whose name is "Item-ID" (see HasName).
  std::string_view Name;
  bool HasName = false;  // the entry was "ID:name:number"
  std::int64_t Number = 0;

  // Returns the entry as ParseRewardsString gives it, with its own copy of
  // the name.
  RewardItem ToItem() const;

  // Returns the name that ToItem() gives: Name, or "Item-ID" written into
  // `*buffer`, which must outlive the view.
  std::string_view ItemName(ItemNameBuffer* buffer) const;
};

// Reads a reward list one entry at a time, with the rules of
// ParseRewardsString and without copying the text: ParseRewardsString(text)
// holds exactly the ToItem() of each entry read, in order. Keeps a view of
// the text, which must outlive the reader.
class RewardListReader {
 public:
  explicit RewardListReader(std::string_view text) : rest_(text) {}

  // Returns the next entry, or nothing once the text is used up.
  std::optional<RewardEntry> Next();

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The entries of a reward list's text as a range of RewardEntry, read afresh
// on each pass: walking a long list this way keeps no copy of it. Keeps a
// view of the text, which must outlive the range.
class RewardListText {
 public:
  class Iterator {
   public:
    using value_type = RewardEntry;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(std::string_view text) : reader_(text) { ++*this; }

    const RewardEntry& operator*() const { return *entry_; }
    const RewardEntry* operator->() const { return &*entry_; }
    Iterator& operator++() {
      entry_ = reader_.Next();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const {
      return !entry_.has_value();
    }

   private:
    RewardListReader reader_{std::string_view()};
    std::optional<RewardEntry> entry_;
  };

  explicit RewardListText(std::string_view text) : text_(text) {}

  Iterator begin() const { return Iterator(text_); }
  std::default_sentinel_t end() const { return std::default_sentinel; }

 private:
  std::string_view text_;
};

// Returns ParseRewardsString(text) == items, reading the text in place:
// false at the first entry that differs.
bool sameRewards(const std::vector<RewardItem>& items, std::string_view text);

// Reads a decimal field as a reward list does: optional sign, digits only.
// Returns the value, the nearest int64 limit once the digits read exceed
// 2^64 - 1 (whatever follows) or the value exceeds the int64 range, and 0
// for anything else malformed.
std::int64_t parseRewardNumber(std::string_view field);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_REWARDS_H_

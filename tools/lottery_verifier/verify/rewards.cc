#include "tools/lottery_verifier/verify/rewards.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>

#include "tools/lottery_verifier/verify/huge_pages.h"

namespace lottery_verifier {
namespace {

// The white space trimmed around an entry, as UTF-8: the ASCII controls
// tab to carriage return, the blank, and the other Unicode white-space
// characters. U+200B and U+FEFF are not white space.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",
    "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// Whether a byte can begin, or end, one of kWhiteSpace: most entries start
// and end with neither, and need no closer look.
constexpr auto kSpaceEdges = [] {
  struct {
    std::array<bool, 256> Begins{};
    std::array<bool, 256> Ends{};
  } edges;
  for (std::string_view space : kWhiteSpace) {
    edges.Begins[static_cast<unsigned char>(space.front())] = true;
    edges.Ends[static_cast<unsigned char>(space.back())] = true;
  }
  return edges;
}();

// Returns the byte length of the white-space character at the front (or
// back) of text, or 0 when there is none.
std::size_t spaceWidth(std::string_view text, bool front) {
  if (text.empty()) return 0;
  const auto& edge = front ? kSpaceEdges.Begins : kSpaceEdges.Ends;
  if (!edge[static_cast<unsigned char>(front ? text.front() : text.back())]) {
    return 0;
  }
  for (std::string_view space : kWhiteSpace) {
    if (front ? text.starts_with(space) : text.ends_with(space)) {
      return space.size();
    }
  }
  return 0;
}

std::string_view trimSpace(std::string_view text) {
  while (std::size_t width = spaceWidth(text, true)) text.remove_prefix(width);
  while (std::size_t width = spaceWidth(text, false)) text.remove_suffix(width);
  return text;
}

// The fields of one entry of a reward list, as views of its text.
struct EntryFields {
  std::string_view ID;
  std::string_view Name;  // empty unless HasName
  bool HasName = false;
  std::string_view Number;
};

// Trims one entry (the text between two ',') and cuts it at ':'; returns
// its fields, or nothing for an entry with other than two or three fields.
std::optional<EntryFields> splitEntry(std::string_view entry) {
  entry = trimSpace(entry);
  const std::size_t first = entry.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = entry.find(':', first + 1);
  if (second == std::string_view::npos) {
    return EntryFields{
        entry.substr(0, first), {}, false, entry.substr(first + 1)};
  }
  if (entry.find(':', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return EntryFields{entry.substr(0, first),
                     entry.substr(first + 1, second - first - 1), true,
                     entry.substr(second + 1)};
}

// Returns the number of entries that make a RewardItem.
std::size_t countEntries(std::string_view text) {
  std::size_t count = 0;
  for (;;) {
    const std::size_t comma = text.find(',');
    if (splitEntry(text.substr(0, comma))) ++count;
    if (comma == std::string_view::npos) return count;
    text.remove_prefix(comma + 1);
  }
}

// Returns "Item-<id>", the name of an "ID:number" entry.
std::string itemName(std::int64_t id) {
  char buffer[32] = "Item-";
  constexpr std::size_t kPrefix = 5;
  char* end = std::to_chars(buffer + kPrefix, std::end(buffer), id).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::int64_t parseRewardNumber(std::string_view field) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  bool negative = false;
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  if (field.empty()) return 0;
  constexpr std::uint64_t kUnsignedMax =
      std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kUnsignedMax - digit) / 10) return negative ? kMin : kMax;
    value = value * 10 + digit;
  }
  if (!negative)
    return value > static_cast<std::uint64_t>(kMax)
               ? kMax
               : static_cast<std::int64_t>(value);
  if (value > static_cast<std::uint64_t>(kMax) + 1) return kMin;
  return static_cast<std::int64_t>(0 - value);
}

RewardItem RewardEntry::ToItem() const {
  return RewardItem{ID, HasName ? std::string(Name) : itemName(ID), Number,
                    Number};
}

std::optional<RewardEntry> RewardListReader::Next() {
  while (!done_) {
    std::string_view entry = rest_;
    if (std::size_t comma = rest_.find(','); comma != std::string_view::npos) {
      entry = rest_.substr(0, comma);
      rest_.remove_prefix(comma + 1);
    } else {
      done_ = true;
    }
    if (std::optional<EntryFields> fields = splitEntry(entry)) {
      return RewardEntry{parseRewardNumber(fields->ID), fields->Name,
                         fields->HasName, parseRewardNumber(fields->Number)};
    }
  }
  return std::nullopt;
}

std::vector<RewardItem> ParseRewardsString(std::string_view text) {
  // Counting first lets the list be allocated once, at its final size:
  // growing it would hold two copies at a time.
  std::vector<RewardItem> items;
  items.reserve(countEntries(text));
  preferHugePages(items.data(), items.capacity() * sizeof(RewardItem));
  RewardListReader reader(text);
  while (std::optional<RewardEntry> entry = reader.Next()) {
    items.push_back(entry->ToItem());
  }
  return items;
}

void PrintTo(const RewardItem& item, std::ostream* os) {
  *os << "{ID=" << item.ID << ", Name=\"" << item.Name
      << "\", Weight=" << item.Weight << ", Count=" << item.Count << "}";
}

}  // namespace lottery_verifier

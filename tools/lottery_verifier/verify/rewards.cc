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

// Takes the entry at the start of `*rest`, up to its first ',' (which goes
// with it), trims it and cuts it at ':'; returns its fields, or nothing for
// an entry with other than two or three fields. Sets *last when no ','
// follows. Looks at each byte of the entry once.
std::optional<EntryFields> takeEntry(std::string_view* rest, bool* last) {
  const char* const begin = rest->data();
  const char* const end = begin + rest->size();
  std::size_t colons[2] = {0, 0};
  int found = 0;  // counted up to 3
  const char* p = begin;
  for (; p != end && *p != ','; ++p) {
    if (*p != ':') continue;
    if (found < 2) colons[found] = static_cast<std::size_t>(p - begin);
    if (found < 3) ++found;
  }
  const std::string_view entry(begin, static_cast<std::size_t>(p - begin));
  *last = p == end;
  *rest = *last
              ? std::string_view()
              : std::string_view(p + 1, static_cast<std::size_t>(end - p - 1));
  if (found == 0 || found == 3) return std::nullopt;
  // White space holds no ':', so the trimmed entry keeps every one.
  const std::string_view trimmed = trimSpace(entry);
  const auto offset = static_cast<std::size_t>(trimmed.data() - entry.data());
  const std::size_t first = colons[0] - offset;
  if (found == 1) {
    return EntryFields{
        trimmed.substr(0, first), {}, false, trimmed.substr(first + 1)};
  }
  const std::size_t second = colons[1] - offset;
  return EntryFields{trimmed.substr(0, first),
                     trimmed.substr(first + 1, second - first - 1), true,
                     trimmed.substr(second + 1)};
}

// Returns the number of entries that make a RewardItem.
std::size_t countEntries(std::string_view text) {
  std::size_t count = 0;
  for (bool last = false; !last;) {
    if (takeEntry(&text, &last)) ++count;
  }
  return count;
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
  ItemNameBuffer buffer;
  return RewardItem{ID, std::string(ItemName(&buffer)), Number, Number};
}

std::string_view RewardEntry::ItemName(ItemNameBuffer* buffer) const {
  if (HasName) return Name;
  constexpr std::string_view kPrefix = "Item-";
  kPrefix.copy(buffer->data(), kPrefix.size());
  char* end = std::to_chars(buffer->data() + kPrefix.size(),
                            buffer->data() + buffer->size(), ID)
                  .ptr;
  return std::string_view(buffer->data(),
                          static_cast<std::size_t>(end - buffer->data()));
}

bool sameRewards(const std::vector<RewardItem>& items, std::string_view text) {
  std::size_t k = 0;
  ItemNameBuffer buffer;
  for (const RewardEntry& entry : RewardListText(text)) {
    if (k == items.size()) return false;
    const RewardItem& item = items[k++];
    if (item.ID != entry.ID || item.Weight != entry.Number ||
        item.Count != entry.Number || item.Name != entry.ItemName(&buffer)) {
      return false;
    }
  }
  return k == items.size();
}

std::optional<RewardEntry> RewardListReader::Next() {
  while (!done_) {
    if (std::optional<EntryFields> fields = takeEntry(&rest_, &done_)) {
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

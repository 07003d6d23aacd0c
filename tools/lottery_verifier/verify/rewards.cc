#include "tools/lottery_verifier/verify/rewards.h"

#include <array>
#include <limits>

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

// Returns the byte length of the white-space character at the front (or
// back) of text, or 0 when there is none.
std::size_t spaceWidth(std::string_view text, bool front) {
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

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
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

std::vector<RewardItem> ParseRewardsString(std::string_view text) {
  std::vector<RewardItem> items;
  for (std::string_view entry : split(text, ',')) {
    entry = trimSpace(entry);
    if (entry.empty()) continue;
    std::vector<std::string_view> fields = split(entry, ':');
    if (fields.size() != 2 && fields.size() != 3) continue;
    RewardItem item;
    item.ID = parseRewardNumber(fields[0]);
    item.Weight = parseRewardNumber(fields.back());
    item.Count = item.Weight;
    item.Name = fields.size() == 3 ? std::string(fields[1])
                                   : "Item-" + std::to_string(item.ID);
    items.push_back(std::move(item));
  }
  return items;
}

void PrintTo(const RewardItem& item, std::ostream* os) {
  *os << "{ID=" << item.ID << ", Name=\"" << item.Name
      << "\", Weight=" << item.Weight << ", Count=" << item.Count << "}";
}

}  // namespace lottery_verifier

/*
 * Builds the value kinds that option rows carry, and the text helpers the row templates share.
 * Each kind function fills a ValueKind with closures that hold their limits by value, so the kind
 * can be copied into a row and outlive the call that made it. valueRow runs Write and Describe
 * once, on the default, to compose the listing; Read runs later, from the row's Apply, when the
 * option was given. Read fails with the bare rule, and invalidValue then puts the rejected text
 * and the flag's name in front of it.
 */
#include "tools/lottery_verifier/io/option_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "tools/lottery_verifier/io/quote.h"

namespace lottery_verifier {
namespace option_table_internal {

// The text starts with a blank so that valueRow can append it straight to the help. "1G" with no
// note gives " (default 1G)", and nothing at all is added when both parts are empty.
std::string defaultText(std::string_view shown, std::string_view note) {
  if (shown.empty() && note.empty()) return "";
  std::string text = " (default";
  if (!shown.empty()) {
    text += ' ';
    text += shown;
  }
  if (!note.empty()) {
    text += shown.empty() ? ": " : "; ";
    text += note;
  }
  return text + ")";
}

Error invalidValue(std::string_view text, std::string_view name,
                   std::string_view rule) {
  return Error{"invalid value " + quoteValue(text) + " for flag -" +
               std::string(name) + ": " + std::string(rule)};
}

std::string joinAlternatives(std::span<const std::string> names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name takes " or " instead of a comma: two names give "a or b", and a single name
    // stands alone.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

std::string joinNames(std::span<const std::string> names) {
  std::string text;
  for (const std::string& name : names) {
    text += text.empty() ? "" : ", ";
    text += name;
  }
  return text;
}

Result<std::vector<std::size_t>> readNameList(
    std::string_view text, std::span<const std::string> names) {
  std::vector<std::size_t> read;
  // Without this return an empty text would be looked up as one empty name and fail, though it
  // means an empty list.
  if (text.empty()) return read;
  for (;;) {
    const std::size_t comma = text.find(',');
    // With no comma left, the count is npos and substr takes the whole rest. A trailing comma
    // leaves an empty last name, which fails unless `names` holds an empty one. A repeated name is
    // listed twice, which nameListKind turns into the same flag.
    const std::string_view name = text.substr(0, comma);
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) return Error{"not a name"};
    read.push_back(static_cast<std::size_t>(at - names.begin()));
    if (comma == std::string_view::npos) return read;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace option_table_internal

namespace {

// The shortest text that reads back as `value`, as the audit's JSON writes
// numbers.
std::string shortestDouble(double value) {
  // The longest shortest form of a double takes 24 characters, so 32 are enough. to_chars writes
  // no terminator, hence the string is built from the end pointer.
  char buffer[32];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

// `value` with the largest unit of `units` (each a letter and its size,
// smallest first) that divides it; a unit of size 1 writes no letter when
// `plain` is true.
template <typename Number>
std::string withUnit(Number value,
                     std::span<const std::pair<char, Number>> units,
                     bool plain) {
  for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
    // Zero is divisible by every unit, so it is kept out and written as a bare "0" below. With the
    // size units, 65536 gives "64K", while 1536 is no multiple of 1024 and stays "1536".
    if (value != 0 && value % unit->second == 0) {
      std::string text = std::to_string(value / unit->second);
      if (unit->second != 1 || !plain) text += unit->first;
      return text;
    }
  }
  return std::to_string(value);
}

constexpr std::pair<char, std::uint64_t> kSizeUnits[] = {
    {' ', 1}, {'K', 1 << 10}, {'M', 1 << 20}, {'G', 1 << 30}};

// Reads a number of bytes with an optional K, M or G suffix.
Result<std::uint64_t> readSize(std::string_view text) {
  std::string_view digits = text;
  unsigned shift = 0;
  if (const std::size_t unit = text.empty()
                                   ? std::string_view::npos
                                   : std::string_view("KMG").find(text.back());
      unit != std::string_view::npos) {
    // The position in "KMG" gives the power of 1024: K is 0 and shifts by 10, M by 20, G by 30.
    shift = 10 * static_cast<unsigned>(unit + 1);
    digits.remove_suffix(1);
  }
  std::uint64_t number = 0;
  const char* const end = digits.data() + digits.size();
  const std::from_chars_result read =
      std::from_chars(digits.data(), end, number);
  // Comparing with the maximum shifted right keeps the shift below from losing high bits: with G,
  // 17179869183 passes and 17179869184 fails.
  if (digits.empty() || read.ec != std::errc() || read.ptr != end ||
      number > (~std::uint64_t{0} >> shift)) {
    return Error{
        "must be a number of bytes, with an optional K, M or G suffix"};
  }
  return number << shift;
}

}  // namespace

ValueKind<double> numberKind(double low, double high) {
  ValueKind<double> kind;
  kind.Name = "number";
  const std::string rule = "must be a number from " + shortestDouble(low) +
                           " to " + shortestDouble(high);
  kind.Read = [low, high, rule](std::string_view text) -> Result<double> {
    double parsed = 0;
    const std::from_chars_result end =
        std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The bounds are tested in negated form because from_chars also reads "nan", for which every
    // comparison is false; `parsed < low` would let it through.
    if (end.ec != std::errc() || end.ptr != text.data() + text.size() ||
        !(parsed >= low) || !(parsed <= high)) {
      return Error{rule};
    }
    return parsed;
  };
  kind.Write = [](const double& value) { return shortestDouble(value); };
  return kind;
}

ValueKind<std::uint64_t> sizeKind(std::uint64_t least) {
  ValueKind<std::uint64_t> kind;
  kind.Name = "size";
  auto write = [](const std::uint64_t& bytes) {
    return withUnit<std::uint64_t>(bytes, kSizeUnits, true);
  };
  kind.Read = [least, write](std::string_view text) -> Result<std::uint64_t> {
    Result<std::uint64_t> bytes = readSize(text);
    // A text that readSize rejects passes on with its own rule; the minimum is checked only on a
    // size that was read. With a least of 1048576, "512K" fails with "must be at least 1M".
    if (bytes && bytes.value() < least) {
      return Error{"must be at least " + write(least)};
    }
    return bytes;
  };
  kind.Write = write;
  kind.Describe = [least, write](const std::uint64_t&) {
    std::string text = ", with an optional K, M or G suffix";
    if (least > 0) text += ", at least " + write(least);
    return text;
  };
  return kind;
}

ValueKind<std::int64_t> durationKind() {
  // The letters and kUnitSeconds are matched by index, so both must keep the same order. They are
  // static, which lets the closures use them without a capture after this function returns.
  static constexpr std::string_view kUnits = "smhdw";
  static constexpr std::int64_t kUnitSeconds[] = {1, 60, 3600, 86400, 604800};
  // Written in at most days: a week reads as 7d.
  static constexpr std::pair<char, std::int64_t> kWritten[] = {
      {'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
  ValueKind<std::int64_t> kind;
  kind.Name = "duration";
  kind.Read = [](std::string_view text) -> Result<std::int64_t> {
    const std::size_t unit =
        text.size() < 2 ? std::string_view::npos : kUnits.find(text.back());
    const Error rule{
        "must be a positive whole number with a unit: s, m, h, d or w"};
    if (unit == std::string_view::npos) return rule;
    std::int64_t number = 0;
    const char* const end = text.data() + text.size() - 1;
    const std::from_chars_result read =
        std::from_chars(text.data(), end, number);
    // The signed parse accepts a minus, so `number < 1` turns away "-5m" as well as "0m". Dividing
    // the maximum by the unit's seconds keeps the product below from overflowing.
    if (read.ec != std::errc() || read.ptr != end || number < 1 ||
        number >
            std::numeric_limits<std::int64_t>::max() / kUnitSeconds[unit]) {
      return rule;
    }
    return number * kUnitSeconds[unit];
  };
  kind.Write = [](const std::int64_t& seconds) {
    // Passing false keeps the letter on seconds, so 45 is written "45s". "2w" reads as 1209600 and
    // is written back as "14d".
    return withUnit<std::int64_t>(seconds, kWritten, false);
  };
  kind.Describe = [](const std::int64_t&) {
    return std::string(", with a unit s, m, h, d or w");
  };
  return kind;
}

ValueKind<std::uint64_t> positiveKind() {
  ValueKind<std::uint64_t> kind;
  kind.Name = "count";
  kind.Read = [](std::string_view text) -> Result<std::uint64_t> {
    std::uint64_t number = 0;
    const char* const end = text.data() + text.size();
    const std::from_chars_result read =
        std::from_chars(text.data(), end, number);
    // An unsigned from_chars takes no minus sign, so the last test only catches zero; a number
    // past 64 bits fails through `ec`.
    if (read.ec != std::errc() || read.ptr != end || number < 1) {
      return Error{"must be a positive whole number"};
    }
    return number;
  };
  kind.Write = [](const std::uint64_t& number) {
    return std::to_string(number);
  };
  return kind;
}

ValueKind<std::string> nonEmptyKind(std::string name, std::string rule) {
  ValueKind<std::string> kind;
  kind.Name = std::move(name);
  kind.Read = [rule](std::string_view text) -> Result<std::string> {
    if (text.empty()) return Error{rule};
    return std::string(text);
  };
  kind.Write = [](const std::string& text) { return text; };
  return kind;
}

}  // namespace lottery_verifier

/*
 * Turns a command's arguments into typed option values. Parse repeats parseOne until a step says
 * stop or help, or faults; parseOne finds the option in values_ and converts its text directly or
 * through parseFlag or parseIntegerOption. The accessors then read the same map, while options_
 * serves the listing. finishWithoutRun turns any result but kParsed into the message, listing and
 * exit status.
 */
#include "tools/lottery_verifier/io/options.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>

#include "tools/lottery_verifier/io/quote.h"

namespace lottery_verifier {
namespace {

const Error kParseError{"parse error"};
const Error kRangeError{"value out of range"};

// Setting bit 0x20 alters some other characters too, but only letters land in a to z, so comparing
// the result with letters is sound.
char lower(char c) { return static_cast<char>(c | 0x20); }

// What the last character looked at was, for the underscore rule.
enum class Seen { kStart, kDigit, kUnderscore, kOther };

// True when underscores only separate digits (or follow a base prefix).
bool underscoresOk(std::string_view s) {
  Seen seen = Seen::kStart;
  std::size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    seen = Seen::kDigit;  // a prefix may be followed by an underscore
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      seen = Seen::kDigit;
    } else if (c == '_') {
      if (seen != Seen::kDigit) return false;
      seen = Seen::kUnderscore;
    } else {
      if (seen == Seen::kUnderscore) return false;
      seen = Seen::kOther;
    }
  }
  return seen != Seen::kUnderscore;
}

// Reads an unsigned number with an optional base prefix. Overflow is
// reported as soon as it happens, before any later character is looked at.
Result<std::uint64_t> parseUnsigned(std::string_view s) {
  if (s.empty()) return kParseError;
  std::string_view whole = s;
  unsigned base = 10;
  if (s[0] == '0') {
    // At least one character must follow the prefix: a bare "0x" falls through to octal, where x
    // counts as digit 33 and is a parse error.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      // Dropping the zero leaves nothing of "0", so the loop is skipped and the value stays 0;
      // "017" gives 15 and "08" fails.
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  bool underscores = false;
  for (char c : s) {
    unsigned digit;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      digit = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return kParseError;
    }
    if (digit >= base) return kParseError;
    // Tests before multiplying, since the unsigned product would wrap unnoticed. In base 10 with
    // value 1844674407370955161, digit 5 gives exactly that quotient and passes, reaching the
    // maximum; digit 6 lowers the quotient by one and is out of range.
    if (value > (kMax - digit) / base) return kRangeError;
    value = value * base + digit;
  }
  // Checks the text with its prefix, because "0x_1" is valid while the stripped "_1" is not.
  if (underscores && !underscoresOk(whole)) return kParseError;
  return value;
}

}  // namespace

Result<std::int64_t> parseIntegerOption(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  Result<std::uint64_t> magnitude = parseUnsigned(text);
  if (!magnitude.has_value()) return magnitude.error();
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t value = magnitude.value();
  // The negative side reaches one further: a magnitude of 2^63 is allowed only with a minus sign.
  if (negative ? value > kLimit : value >= kLimit) return kRangeError;
  // Negating while unsigned avoids signed overflow: 0 - 2^63 wraps to 2^63, which converts to the
  // lowest int64.
  return static_cast<std::int64_t>(negative ? 0 - value : value);
}

OptionSet::OptionSet(std::string command, std::vector<OptionDef> options)
    : command_(std::move(command)), options_(std::move(options)) {
  std::sort(
      options_.begin(), options_.end(),
      [](const OptionDef& a, const OptionDef& b) { return a.Name < b.Name; });
  for (const OptionDef& option : options_) {
    values_.emplace(option.Name, Value{option.Type, "", 0});
  }
}

const std::string& OptionSet::Text(std::string_view name) const {
  auto value = values_.find(name);
  assert(value != values_.end() && value->second.Type == OptionType::kText);
  return value->second.Text;
}

std::int64_t OptionSet::Integer(std::string_view name) const {
  auto value = values_.find(name);
  assert(value != values_.end() && value->second.Type == OptionType::kInteger);
  return value->second.Integer;
}

bool OptionSet::Has(std::string_view name) const {
  return values_.contains(name);
}

bool OptionSet::Given(std::string_view name) const {
  auto value = values_.find(name);
  assert(value != values_.end());
  return value->second.Given;
}

bool OptionSet::Flag(std::string_view name) const {
  auto value = values_.find(name);
  assert(value != values_.end() && value->second.Type == OptionType::kFlag);
  return value->second.Integer != 0;
}

void OptionSet::PrintListing(Output& err) const {
  err << "Usage of " << command_ << ":\n";
  for (const OptionDef& option : options_) {
    if (option.Type == OptionType::kFlag) {
      err << "  -" << option.Name << "\n    \t" << option.Help << '\n';
      continue;
    }
    err << "  -" << option.Name << ' '
        << (option.Type == OptionType::kText ? "string" : "int") << "\n    \t"
        << option.Help << '\n';
  }
}

Result<ParseOutcome> OptionSet::Parse(std::span<const std::string> args) {
  std::size_t at = 0;
  for (;;) {
    Result<ParseStep> step = parseOne(args, &at);
    // Stored before the step is examined, so it is also set after help or a fault. An undefined
    // option is counted; one with bad syntax is not, as parseOne returns before advancing.
    consumed_ = at;
    if (!step) return step.error();
    if (step.value() == ParseStep::kStop) return ParseOutcome::kParsed;
    if (step.value() == ParseStep::kHelp) return ParseOutcome::kHelp;
  }
}

Result<OptionSet::ParseStep> OptionSet::parseOne(
    std::span<const std::string> args, std::size_t* at) {
  if (*at >= args.size()) return ParseStep::kStop;
  const std::string& arg = args[*at];
  if (arg.size() < 2 || arg[0] != '-') return ParseStep::kStop;
  std::size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the options
      ++*at;
      return ParseStep::kStop;
    }
  }
  std::string_view name = std::string_view(arg).substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Error{"bad flag syntax: " + arg};
  }
  ++*at;
  std::optional<std::string_view> value;
  // Splits at the first '=', so "-name=a=b" has the value "a=b". "-name=" yields an empty value,
  // which is still a value and keeps the next argument from being taken.
  if (std::size_t equals = name.find('=', 1);
      equals != std::string_view::npos) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  auto option = values_.find(name);
  if (option == values_.end()) {
    // Consulted only after the lookup misses, so a command may define its own h or help.
    if (name == "h" || name == "help") return ParseStep::kHelp;
    return Error{"flag provided but not defined: -" + std::string(name)};
  }
  Value& target = option->second;
  target.Given = true;
  // A flag never takes the next argument: in "-all false", "false" is left as the first operand.
  if (target.Type == OptionType::kFlag) {
    if (Status set = parseFlag(name, value); !set) return set.error();
    return ParseStep::kNext;
  }
  if (!value) {
    if (*at >= args.size()) {
      return Error{"flag needs an argument: -" + std::string(name)};
    }
    // Takes the next argument whatever it looks like, so an integer option given as "-name -5"
    // gets -5, and even "--" becomes a value here.
    value = args[(*at)++];
  }
  if (target.Type == OptionType::kText) {
    target.Text = std::string(*value);
    return ParseStep::kNext;
  }
  Result<std::int64_t> number = parseIntegerOption(*value);
  if (!number.has_value()) {
    return Error{"invalid value " + quoteValue(*value) + " for flag -" +
                 std::string(name) + ": " + number.error().Message};
  }
  // Reached only after a successful conversion, so a faulty number leaves the earlier value in
  // place.
  target.Integer = number.value();
  return ParseStep::kNext;
}

int finishWithoutRun(const OptionSet& options,
                     const Result<ParseOutcome>& parsed, Output& err) {
  assert(!parsed || parsed.value() == ParseOutcome::kHelp);
  // The message may quote an argument, hence InputText, which is made terminal-safe when err is a
  // terminal.
  if (!parsed) err << InputText{parsed.error().Message} << '\n';
  options.PrintListing(err);
  return parsed ? 0 : 2;
}

Status OptionSet::parseFlag(std::string_view name,
                            std::optional<std::string_view> value) {
  static constexpr std::string_view kTrue[] = {"1",    "t",    "T",
                                               "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0",     "f",     "F",
                                                "FALSE", "false", "False"};
  // parseOne has already found this name, so the lookup cannot miss.
  Value& target = values_.find(name)->second;
  // Spellings match exactly, so "tRUE" is a fault. No value at all means true.
  if (!value || std::find(std::begin(kTrue), std::end(kTrue), *value) !=
                    std::end(kTrue)) {
    target.Integer = 1;
    return Status();
  }
  if (std::find(std::begin(kFalse), std::end(kFalse), *value) !=
      std::end(kFalse)) {
    target.Integer = 0;
    return Status();
  }
  return Error{"invalid boolean value " + quoteValue(*value) + " for -" +
               std::string(name) + ": parse error"};
}

}  // namespace lottery_verifier

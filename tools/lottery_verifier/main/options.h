// The command-line option parser: one option set per command, with the
// syntax, messages and exit statuses the tool promises its users.

#ifndef LOTTERY_VERIFIER_MAIN_OPTIONS_H_
#define LOTTERY_VERIFIER_MAIN_OPTIONS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/main/output.h"
#include "tools/lottery_verifier/verify/result.h"

namespace lottery_verifier {

// kFlag options take no value ("-all"); "-all=false" and the other
// spellings of a truth value set them explicitly.
enum class OptionType { kText, kInteger, kFlag };

// One option of a command: its name, value type and help text.
struct OptionDef {
  std::string Name;
  OptionType Type;
  std::string Help;
};

// Reads an integer option's value: an optional sign, then 0x/0o/0b (either
// case) and digits of that base, a 0 and octal digits, or decimal digits,
// with single underscores allowed between digits and after a prefix. Fails
// with "parse error" or, outside the int64 range, "value out of range".
Result<std::int64_t> parseIntegerOption(std::string_view text);

// The options of one command with their values, all empty or 0 at first.
class OptionSet {
 public:
  OptionSet(std::string command, std::vector<OptionDef> options);

  // Parses args (those after the command name). Options are "-name" or
  // "--name", their value after "=" or in the next argument; parsing stops
  // at the first non-option, an empty argument, "-", or after "--".
  // Returns nothing when parsing succeeded. On a fault it writes the fault
  // line and the listing to `err` and returns 2; for -h/-help it writes
  // the listing alone and returns 0.
  std::optional<int> Parse(std::span<const std::string> args, Output& err);

  // The value of option `name`. Requires: `name` is an option of this set
  // of the matching type.
  const std::string& Text(std::string_view name) const;
  std::int64_t Integer(std::string_view name) const;
  bool Flag(std::string_view name) const;

  // The number of arguments the last Parse consumed as options (with
  // their values and a closing "--"); the rest are operands.
  std::size_t Consumed() const { return consumed_; }

  // Writes "Usage of <command>:" and an entry per option, by name.
  void PrintListing(Output& err) const;

 private:
  struct Value {
    OptionType Type;
    std::string Text;
    std::int64_t Integer = 0;
  };
  // Parses one argument (and maybe its value) starting at args[*at].
  // Returns false when parsing stops; fault or help ends it with a status.
  bool parseOne(std::span<const std::string> args, std::size_t* at, Output& err,
                std::optional<int>* status);
  // Sets a kFlag option from its optional "=value".
  bool parseFlag(std::string_view name, std::optional<std::string_view> value,
                 Output& err, std::optional<int>* status);
  int fail(Output& err, std::string_view line) const;

  std::string command_;
  std::vector<OptionDef> options_;  // sorted by name
  std::map<std::string, Value, std::less<>> values_;
  std::size_t consumed_ = 0;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_MAIN_OPTIONS_H_

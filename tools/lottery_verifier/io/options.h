// The command-line option parser: one option set per command, with the
// syntax, messages and exit statuses the tool promises its users.

#ifndef LOTTERY_VERIFIER_IO_OPTIONS_H_
#define LOTTERY_VERIFIER_IO_OPTIONS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {

// kFlag options take no value ("-all"); "-all=false" and the other
// spellings of a truth value set them explicitly.
enum class OptionType { kText, kInteger, kFlag };

// How parsing a command's options ended when it found no fault.
enum class ParseOutcome {
  kParsed,  // the command runs with the values
  kHelp,    // -h or -help: the command shows its listing instead
};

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
  // Returns kParsed when the command can run, kHelp at -h or -help, or the
  // fault, whose message is the line to show ("flag needs an argument:
  // -seed"). Values parsed before the stop are kept.
  Result<ParseOutcome> Parse(std::span<const std::string> args);

  // True when the set has an option called `name`.
  bool Has(std::string_view name) const;

  // The value of option `name`. Requires: `name` is an option of this set
  // of the matching type.
  const std::string& Text(std::string_view name) const;
  std::int64_t Integer(std::string_view name) const;
  bool Flag(std::string_view name) const;

  // True when the last Parse met option `name`, with any value (even an
  // empty one). Requires: `name` is an option of this set.
  bool Given(std::string_view name) const;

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
    bool Given = false;
  };
  enum class ParseStep { kNext, kStop, kHelp };
  // Parses one argument (and maybe its value) starting at args[*at].
  Result<ParseStep> parseOne(std::span<const std::string> args,
                             std::size_t* at);
  // Sets a kFlag option from its optional "=value".
  Status parseFlag(std::string_view name,
                   std::optional<std::string_view> value);

  std::string command_;
  std::vector<OptionDef> options_;  // sorted by name
  std::map<std::string, Value, std::less<>> values_;
  std::size_t consumed_ = 0;
};

// Ends a command whose options did not parse to kParsed: writes the fault
// line (if any) and the listing to `err`, and returns the exit status, 2
// after a fault and 0 after help. Requires: !parsed or parsed is kHelp.
int finishWithoutRun(const OptionSet& options,
                     const Result<ParseOutcome>& parsed, Output& err);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_OPTIONS_H_

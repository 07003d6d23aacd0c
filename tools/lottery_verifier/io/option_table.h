// Options as rows of a table. A row names an option, says what values it
// takes (its kind), where its value goes in a command's settings and what
// it means; its default is the settings' own. The listing's entries, the
// defaults the listing shows and the "invalid value ... for flag ..."
// messages follow from the rows, so that a new option is one row.

#ifndef LOTTERY_VERIFIER_IO_OPTION_TABLE_H_
#define LOTTERY_VERIFIER_IO_OPTION_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/options.h"

namespace lottery_verifier {

// A kind of option value: how its text is read and how a value of it is
// written and described.
template <typename T>
struct ValueKind {
  // What the kind is called in the table's listing for tests ("number").
  std::string Name;
  // Reads a given value's text. Fails with the rule the text breaks, as the
  // end of the option's message ("must be a number from 0 to 1").
  std::function<Result<T>(std::string_view)> Read;
  // The value as a user would write it ("1G"), or "" for a value that has
  // no spelling (no file named).
  std::function<std::string(const T&)> Write;
  // What the listing says of the values after the option's own words
  // (", with a unit s, m, h, d or w"); given the default.
  std::function<std::string(const T&)> Describe = [](const T&) {
    return std::string();
  };
  // True when Describe names the default, which the listing then does not
  // add again as "(default ...)".
  bool DescribesDefault = false;
  // The names a value is made of, for a choice or a list of names.
  std::vector<std::string> Names;
};

// One option of a command whose settings are a Target (default-constructed
// to the defaults).
template <typename Target>
struct OptionRow {
  OptionDef Def;         // name, parser type and the listing's whole text
  std::string KindName;  // "flag", or the value kind's Name
  std::string Default;   // the default as a user writes it; "" for none
  std::vector<std::string> Names;  // the kind's names, if any
  // Sets the option's parsed value into *target when the option was given;
  // fails with the option's message ("invalid value ... for flag -NAME:
  // RULE"), *target then unchanged.
  std::function<Status(const OptionSet&, Target*)> Apply;
};

namespace option_table_internal {

// The listing's " (default ...)" after an option's words: the default as
// written and a note, each optional.
std::string defaultText(std::string_view shown, std::string_view note);

// "invalid value \"TEXT\" for flag -NAME: RULE".
Error invalidValue(std::string_view text, std::string_view name,
                   std::string_view rule);

}  // namespace option_table_internal

// The field `member` of a Target, as a row's field: field(target) is
// target.*member.
template <typename Target, typename T>
auto memberOf(T Target::*member) {
  return [member](Target& target) -> T& { return target.*member; };
}

// A flag (no value) kept in `field(target)`, a bool. help: what it does.
template <typename Target, typename Field>
OptionRow<Target> flagRow(std::string name, std::string help, Field field) {
  OptionRow<Target> row;
  row.Def = OptionDef{name, OptionType::kFlag, std::move(help)};
  row.KindName = "flag";
  Target defaults{};
  row.Default = field(defaults) ? "true" : "false";
  row.Apply = [name, field](const OptionSet& set, Target* target) {
    field(*target) = set.Flag(name);
    return Status();
  };
  return row;
}

namespace option_table_internal {

// A row of the parser's own `type`, its value kept as `read(set, name)`
// returns it; the listing shows `help` alone.
template <typename Target, typename Field, typename Read>
OptionRow<Target> parsedRow(std::string name, std::string help, OptionType type,
                            std::string kindName, Field field, Read read) {
  OptionRow<Target> row;
  row.Def = OptionDef{name, type, std::move(help)};
  row.KindName = std::move(kindName);
  row.Apply = [name, field, read](const OptionSet& set, Target* target) {
    field(*target) = read(set, name);
    return Status();
  };
  return row;
}

}  // namespace option_table_internal

// An option whose value is kept as written in `field(target)`, a
// std::string ("" when not given); the listing shows `help` alone.
template <typename Target, typename Field>
OptionRow<Target> textRow(std::string name, std::string help, Field field) {
  return option_table_internal::parsedRow<Target>(
      std::move(name), std::move(help), OptionType::kText, "text", field,
      [](const OptionSet& set, const std::string& name) {
        return set.Text(name);
      });
}

// An option whose value the parser reads as an integer (see
// parseIntegerOption), kept in `field(target)`, a std::int64_t (0 when not
// given); the listing shows `help` alone.
template <typename Target, typename Field>
OptionRow<Target> integerRow(std::string name, std::string help, Field field) {
  return option_table_internal::parsedRow<Target>(
      std::move(name), std::move(help), OptionType::kInteger, "integer", field,
      [](const OptionSet& set, const std::string& name) {
        return set.Integer(name);
      });
}

// An option with a value of `kind`, kept in `field(target)` (a T&). The
// listing shows `help`, then what the kind says of its values, then
// " (default X)" with the default from Target{}, and `note`
// (" (default X; NOTE)", or " (default: NOTE)" for a default with no
// spelling).
template <typename Target, typename T, typename Field>
OptionRow<Target> valueRow(std::string name, std::string help,
                           ValueKind<T> kind, Field field,
                           std::string_view note = {}) {
  OptionRow<Target> row;
  Target defaults{};
  const T& initial = field(defaults);
  row.Default = kind.Write(initial);
  help += kind.Describe(initial);
  if (!kind.DescribesDefault) {
    help += option_table_internal::defaultText(row.Default, note);
  }
  row.Def = OptionDef{name, OptionType::kText, std::move(help)};
  row.KindName = kind.Name;
  row.Names = kind.Names;
  row.Apply = [name, read = kind.Read, field](const OptionSet& set,
                                              Target* target) -> Status {
    if (!set.Given(name)) return Status();
    const std::string& text = set.Text(name);
    Result<T> value = read(text);
    if (!value) {
      return option_table_internal::invalidValue(text, name,
                                                 value.error().Message);
    }
    field(*target) = std::move(value).value();
    return Status();
  };
  return row;
}

// The rows' entries for an OptionSet.
template <typename Target>
std::vector<OptionDef> optionDefs(std::span<const OptionRow<Target>> rows) {
  std::vector<OptionDef> defs;
  for (const OptionRow<Target>& row : rows) defs.push_back(row.Def);
  return defs;
}

// Sets every given option of `rows` from `set` into *target, in the rows'
// order; fails at the first bad value with its message, the options before
// it then set.
template <typename Target>
Status applyOptions(std::span<const OptionRow<Target>> rows,
                    const OptionSet& set, Target* target) {
  for (const OptionRow<Target>& row : rows) {
    if (Status applied = row.Apply(set, target); !applied) return applied;
  }
  return Status();
}

// Value kinds.

// A number from `low` to `high` (inclusive), as std::from_chars reads a
// double: "must be a number from LOW TO HIGH" otherwise.
ValueKind<double> numberKind(double low, double high);

// A number of bytes with an optional K, M or G suffix (times 1024, 1024^2,
// 1024^3), at least `least` bytes. Written with the largest suffix that
// divides it ("64M").
ValueKind<std::uint64_t> sizeKind(std::uint64_t least = 0);

// A positive whole number of seconds with a unit, s, m, h, d or w. Written
// with the largest unit up to d that divides it ("7d").
ValueKind<std::int64_t> durationKind();

// A positive whole number.
ValueKind<std::uint64_t> positiveKind();

// Text that must not be empty; `rule` says what it must be ("must name a
// file"). An empty default has no spelling.
ValueKind<std::string> nonEmptyKind(std::string name, std::string rule);

// One of `choices` (a name and what it means in the listing), as T.
// Described as ": text (the seed as written, default) or bytes (...)".
template <typename T>
struct Choice {
  std::string Name;
  std::string Meaning;
  T Value;
};
template <typename T>
ValueKind<T> choiceKind(std::vector<Choice<T>> choices);

// Names from `names`, separated by commas, as a set of flags by position;
// an empty value names none. `noun` is what the names are ("screens"). The
// set of all is written "all: NAME, NAME, ...".
template <std::size_t N>
ValueKind<std::array<bool, N>> nameListKind(
    std::string noun, const std::array<std::string_view, N>& names);

namespace option_table_internal {

// "a, b or c".
std::string joinAlternatives(std::span<const std::string> names);
std::string joinNames(std::span<const std::string> names);
// The position in `names` of each comma-separated name of `text` (none for
// an empty text); fails when one is not in `names`.
Result<std::vector<std::size_t>> readNameList(
    std::string_view text, std::span<const std::string> names);

}  // namespace option_table_internal

template <typename T>
ValueKind<T> choiceKind(std::vector<Choice<T>> choices) {
  ValueKind<T> kind;
  kind.Name = "choice";
  for (const Choice<T>& choice : choices) kind.Names.push_back(choice.Name);
  kind.Read = [choices,
               names = kind.Names](std::string_view text) -> Result<T> {
    for (const Choice<T>& choice : choices) {
      if (choice.Name == text) return choice.Value;
    }
    return Error{"must be " + option_table_internal::joinAlternatives(names)};
  };
  kind.Write = [choices](const T& value) {
    for (const Choice<T>& choice : choices) {
      if (choice.Value == value) return choice.Name;
    }
    return std::string();
  };
  kind.Describe = [choices](const T& initial) {
    std::vector<std::string> described;
    for (const Choice<T>& choice : choices) {
      described.push_back(choice.Name + " (" + choice.Meaning +
                          (choice.Value == initial ? ", default)" : ")"));
    }
    return ": " + option_table_internal::joinAlternatives(described);
  };
  kind.DescribesDefault = true;
  return kind;
}

template <std::size_t N>
ValueKind<std::array<bool, N>> nameListKind(
    std::string noun, const std::array<std::string_view, N>& names) {
  using Set = std::array<bool, N>;
  ValueKind<Set> kind;
  kind.Name = "names";
  kind.Names.assign(names.begin(), names.end());
  kind.Read = [noun, all = kind.Names](std::string_view text) -> Result<Set> {
    Result<std::vector<std::size_t>> read =
        option_table_internal::readNameList(text, all);
    if (!read) {
      return Error{"must name " + noun + " from " +
                   option_table_internal::joinNames(all) +
                   ", separated by commas"};
    }
    Set chosen{};
    for (std::size_t at : read.value()) chosen[at] = true;
    return chosen;
  };
  kind.Write = [all = kind.Names](const Set& set) {
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < N; ++i) {
      if (set[i]) chosen.push_back(all[i]);
    }
    const std::string list = option_table_internal::joinNames(chosen);
    return chosen.size() == N ? "all: " + list : list;
  };
  return kind;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_OPTION_TABLE_H_

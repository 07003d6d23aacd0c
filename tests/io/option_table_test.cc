/*
 * Tests option tables from the bottom up: first the kinds of value alone, reading text and writing
 * it back, then a table of rows bound to the members of a sample settings struct. The rows yield
 * the definitions for an option set, the set parses the arguments, and the same rows then carry
 * the given values into the settings, where both of the last two steps can fail. The defaults live
 * in the struct alone, and the listing is expected to show them from there. The order of the rows
 * counts, as several tests rely on positions or on which fault comes first.
 */
#include "tools/lottery_verifier/io/option_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lottery_verifier {
namespace {

// A kind's reading of one text: the value, or the rule it breaks.
template <typename T>
struct ReadCase {
  std::string text;
  std::optional<T> want;  // none: refused with the kind's rule
};

// One call checks one rule: every refused text in the list must give exactly that message. A kind
// with two rules, such as a size with a least value, therefore needs a call for each.
template <typename T>
void expectReads(const ValueKind<T>& kind, const std::string& rule,
                 const std::vector<ReadCase<T>>& cases) {
  for (const ReadCase<T>& c : cases) {
    SCOPED_TRACE(kind.Name + " \"" + c.text + "\"");
    Result<T> read = kind.Read(c.text);
    // Asks whether a value is expected, not what it is, so an expected 0 still counts as a value.
    if (c.want) {
      ASSERT_TRUE(read.has_value()) << read.error().Message;
      EXPECT_EQ(read.value(), *c.want);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().Message, rule);
    }
  }
}

TEST(ValueKinds, ReadValuesAndRefuseWithTheirRule) {
  // Both bounds belong to the range. The whole text must be the number, so a trailing letter or a
  // leading blank is refused, and nan and inf are too, although common parsers take them. "-0"
  // passes because it compares equal to the lower bound.
  expectReads<double>(numberKind(0, 1), "must be a number from 0 to 1",
                      {{"0.5", 0.5},
                       {"1", 1},
                       {"0", 0},
                       {"-0", 0},
                       {"1e-3", 0.001},
                       {"1.5", {}},
                       {"-1e-6", {}},
                       {"nan", {}},
                       {"inf", {}},
                       {"0.01x", {}},
                       {" 0.5", {}},
                       {"", {}}});
  // The bounds appear in the rule as they were given, so other bounds give another message.
  expectReads<double>(numberKind(0.25, 2.5),
                      "must be a number from 0.25 to 2.5",
                      {{"0.25", 0.25}, {"0.2", {}}});
  const std::uint64_t k = 1024;
  // Suffixes are powers of 1024, in capitals, after a whole number. In the largest case the minus
  // binds before the shift: (2^34 - 1) * 2^30 = 2^64 - 2^30, which still fits, while one G more
  // would wrap to 0 if the product went unchecked.
  expectReads<std::uint64_t>(
      sizeKind(),
      "must be a number of bytes, with an optional K, M or G suffix",
      {{"0", 0},
       {"1536", 1536},
       {"2K", 2 * k},
       {"64M", 64 * k * k},
       {"1G", k * k * k},
       // 2^34 G is 2^64 bytes, one past the largest.
       {"17179869183G", (std::uint64_t{1} << 34) - 1 << 30},
       {"17179869184G", {}},
       {"18446744073709551615", ~std::uint64_t{0}},
       {"18446744073709551616", {}},
       {"1T", {}},
       {"256m", {}},
       {"G", {}},
       {"-1", {}},
       {"1.5G", {}},
       {" 1G", {}},
       {"", {}}});
  // Below the least size: a rule of its own, after the form's.
  expectReads<std::uint64_t>(sizeKind(k * k), "must be at least 1M",
                             {{"1M", k * k}, {"1K", {}}, {"1048575", {}}});
  // Text that is no size at all gets the rule about the form, even when a least size is set. Only
  // well-formed sizes are measured against the minimum, such as 1048575 above, which is one byte
  // short of 1M.
  expectReads<std::uint64_t>(
      sizeKind(k * k),
      "must be a number of bytes, with an optional K, M or G suffix",
      {{"1X", {}}, {"", {}}});
  // 2^63 / 604800 weeks and one more overflow 64 bits of seconds.
  expectReads<std::int64_t>(
      durationKind(),
      "must be a positive whole number with a unit: s, m, h, d or w",
      {{"90s", 90},
       {"2m", 120},
       {"1h", 3600},
       {"7d", 604800},
       {"1w", 604800},
       {"15250284452471w", std::int64_t{15250284452471} * 604800},
       {"15250284452472w", {}},
       {"7", {}},
       {"d", {}},
       {"0d", {}},
       {"-1d", {}},
       {"+1d", {}},
       {"1.5d", {}},
       {"1D", {}},
       {"", {}}});
  // Digits only: "1e4" is refused although it is a whole number. The two long cases are 2^64 - 1,
  // the largest that fits, and 2^64.
  expectReads<std::uint64_t>(positiveKind(), "must be a positive whole number",
                             {{"1", 1},
                              {"10000", 10000},
                              {"18446744073709551615", ~std::uint64_t{0}},
                              {"18446744073709551616", {}},
                              {"0", {}},
                              {"-1", {}},
                              {"1e4", {}},
                              {"", {}}});
  // The first argument names the kind, the second is the rule told on refusal. Any text with
  // something in it passes, "-" included, and nothing is looked up on disk.
  expectReads<std::string>(nonEmptyKind("file", "must name a file"),
                           "must name a file",
                           {{"a.jsonl", "a.jsonl"}, {"-", "-"}, {"", {}}});
}

TEST(ValueKinds, WriteWhatTheyRead) {
  struct SizeCase {
    std::uint64_t bytes;
    std::string text;
  };
  // The first element spells out its type so that the list's type can be deduced from it. A size
  // is written with the largest suffix that divides it evenly: 2048 becomes 2K, but 1536 is one
  // and a half K and stays in bytes. G is the last suffix, hence 3072G for 3 * 2^40.
  for (const SizeCase& c : {SizeCase{0, "0"},
                            {1536, "1536"},
                            {2048, "2K"},
                            {64 << 20, "64M"},
                            {1 << 30, "1G"},
                            {std::uint64_t{3} << 40, "3072G"}}) {
    EXPECT_EQ(sizeKind().Write(c.bytes), c.text);
    // Reading the text back must give the same number, so a default shown in a listing can be
    // typed in as it stands.
    EXPECT_EQ(sizeKind().Read(c.text).value(), c.bytes);
  }
  struct DurationCase {
    std::int64_t seconds;
    std::string text;
  };
  // In days at most: a week is written 7d.
  for (const DurationCase& c : {DurationCase{90, "90s"},
                                {120, "2m"},
                                {3600, "1h"},
                                {604800, "7d"},
                                {86400 * 14 + 1, "1209601s"}}) {
    // The same rule of even division holds here: 1209601 seconds are 14 days and one second, so no
    // larger unit fits and the text stays in seconds.
    EXPECT_EQ(durationKind().Write(c.seconds), c.text);
    EXPECT_EQ(durationKind().Read(c.text).value(), c.seconds);
  }
  // Compared exactly, without a tolerance. A third has no finite decimal form, so the text must
  // carry enough digits to lead back to the very same double.
  for (double number : {0.0, 0.001, 0.1, 1.0 / 3, 1.0}) {
    const std::string text = numberKind(0, 1).Write(number);
    EXPECT_EQ(numberKind(0, 1).Read(text).value(), number) << text;
  }
  // Enough digits, but no more than needed: the exact value of this double has a long tail that
  // must not show up in a listing.
  EXPECT_EQ(numberKind(0, 1).Write(0.001), "0.001");
}

enum class Mode { kFirst, kSecond, kThird };

// A command's settings, with defaults of each kind.
struct Settings {
  bool Loud = false;
  double Level = 0.5;
  std::uint64_t Block = 64 << 20;
  std::string Host;
  std::string Out;
  // Not the first choice, so that a listing which simply marked the first one as default would be
  // found out.
  Mode Pick = Mode::kSecond;
  // One flag for each name in the row's list, by position: Parts[0] belongs to "a", Parts[2] to
  // "c".
  std::array<bool, 3> Parts{true, true, true};
  std::int64_t Span = 7 * 86400;
};

std::vector<OptionRow<Settings>> settingsRows() {
  using S = Settings;
  // Static, so the names outlive this call and remain valid for the returned rows even if the kind
  // merely refers to them. Their number must match the size of Settings::Parts.
  static constexpr std::array<std::string_view, 3> kParts{"a", "b", "c"};
  // A row ties a name and help text to a kind and a member. The optional last argument is a note
  // that the listing shows with the default. Adding or moving a row shifts the positions used in
  // the listing test and the order in which faults are told.
  return {
      flagRow<S>("loud", "Say more", memberOf(&S::Loud)),
      valueRow<S>("level", "Level", numberKind(0, 1), memberOf(&S::Level)),
      valueRow<S>("block", "Bytes", sizeKind(1 << 20), memberOf(&S::Block),
                  "a note"),
      valueRow<S>("host", "Host", nonEmptyKind("address", "must be a host"),
                  memberOf(&S::Host), "this machine"),
      valueRow<S>("out", "Output", nonEmptyKind("file", "must name a file"),
                  memberOf(&S::Out)),
      valueRow<S>("pick", "Which",
                  choiceKind<Mode>({{"one", "the first", Mode::kFirst},
                                    {"two", "the second", Mode::kSecond},
                                    {"three", "the third", Mode::kThird}}),
                  memberOf(&S::Pick)),
      valueRow<S>("parts", "Parts to run", nameListKind("parts", kParts),
                  memberOf(&S::Parts)),
      valueRow<S>("span", "Span", durationKind(), memberOf(&S::Span)),
  };
}

TEST(OptionRows, ListingShowsTheDefaultsOfTheSettings) {
  const std::vector<OptionRow<Settings>> rows = settingsRows();
  OptionSet set("tool", optionDefs<Settings>(rows));
  std::string listing;
  {
    // The inner scope ends the output before the text is compared, so anything it may hold back
    // until then has arrived.
    Output err(&listing);
    set.PrintListing(err);
  }
  // The listing goes by name, not by row: block comes first although loud heads the table. A note
  // follows the default, as for block, or takes its place where there is no default text, as for
  // host; out has neither and shows no default at all.
  EXPECT_EQ(listing,
            "Usage of tool:\n"
            "  -block string\n"
            "    \tBytes, with an optional K, M or G suffix, at least 1M "
            "(default 64M; a note)\n"
            "  -host string\n"
            "    \tHost (default: this machine)\n"
            "  -level string\n"
            "    \tLevel (default 0.5)\n"
            "  -loud\n"
            "    \tSay more\n"
            "  -out string\n"
            "    \tOutput\n"
            "  -parts string\n"
            "    \tParts to run (default all: a, b, c)\n"
            "  -pick string\n"
            "    \tWhich: one (the first), two (the second, default) or "
            "three (the third)\n"
            "  -span string\n"
            "    \tSpan, with a unit s, m, h, d or w (default 7d)\n");
  struct Want {
    std::string name, kind, defaultText;
  };
  // In the order of the rows, unlike the listing. The default text here leaves out the note: block
  // has just 64M, and host has nothing although the listing says "this machine".
  const Want wants[] = {{"loud", "flag", "false"},
                        {"level", "number", "0.5"},
                        {"block", "size", "64M"},
                        {"host", "address", ""},
                        {"out", "file", ""},
                        {"pick", "choice", "two"},
                        {"parts", "names", "all: a, b, c"},
                        {"span", "duration", "7d"}};
  // Must stop the test on a mismatch, because the loop uses the number of rows to index the
  // expected values.
  ASSERT_EQ(rows.size(), std::size(wants));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Def.Name, wants[i].name);
    EXPECT_EQ(rows[i].KindName, wants[i].kind);
    EXPECT_EQ(rows[i].Default, wants[i].defaultText);
  }
  // Row 5 is "pick"; its names come in the order in which the choices were given.
  EXPECT_EQ(rows[5].Names, (std::vector<std::string>{"one", "two", "three"}));
}

// Parses `args` with the rows and applies them to default settings.
Result<Settings> applied(std::vector<std::string> args) {
  // One set of rows serves both steps: it defines what the parser accepts and later finds the
  // values in the parsed set.
  const std::vector<OptionRow<Settings>> rows = settingsRows();
  OptionSet set("tool", optionDefs<Settings>(rows));
  Result<ParseOutcome> parsed = set.Parse(args);
  if (!parsed) return parsed.error();
  // Starts from the defaults, so a member whose option was not given keeps its value from the
  // struct.
  Settings settings;
  // On a failure the partly filled settings are dropped and the caller gets just the error.
  if (Status done = applyOptions<Settings>(rows, set, &settings); !done) {
    return done.error();
  }
  return settings;
}

TEST(OptionRows, SetGivenValuesAndLeaveTheRest) {
  Result<Settings> none = applied({});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none.value().Level, 0.5);
  EXPECT_EQ(none.value().Pick, Mode::kSecond);
  EXPECT_EQ(none.value().Parts, (std::array<bool, 3>{true, true, true}));

  // Mixes the accepted spellings: one dash or two, and the value after an equals sign or as the
  // next argument. The flag takes no value.
  Result<Settings> given =
      applied({"--loud", "-level=0.25", "--block", "2M", "--host=h:1",
               "--out=o", "--pick=three", "--parts=c,a", "--span=1h"});
  ASSERT_TRUE(given.has_value()) << given.error().Message;
  const Settings& s = given.value();
  EXPECT_TRUE(s.Loud);
  EXPECT_EQ(s.Level, 0.25);
  EXPECT_EQ(s.Block, 2u << 20);
  EXPECT_EQ(s.Host, "h:1");
  EXPECT_EQ(s.Out, "o");
  EXPECT_EQ(s.Pick, Mode::kThird);
  // "c,a" sets the flags for a and c and clears b. The order in which names are typed does not
  // matter, and the list replaces the default instead of adding to it.
  EXPECT_EQ(s.Parts, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(s.Span, 3600);
  // An empty list names none.
  EXPECT_EQ(applied({"--parts="}).value().Parts,
            (std::array<bool, 3>{false, false, false}));
}

TEST(OptionRows, BadValuesFailWithTheOptionsMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // An option with nothing after the equals sign counts as given and is judged by its kind. A list
  // may be wholly empty, but "a," fails because the part after the comma names nothing, and "A"
  // fails because case matters. The messages name the option with a single dash, however it was
  // typed.
  const Case cases[] = {
      {{"--level=2"},
       "invalid value \"2\" for flag -level: must be a number from 0 to 1"},
      {{"--level="},
       "invalid value \"\" for flag -level: must be a number from 0 to 1"},
      {{"--block=1K"},
       "invalid value \"1K\" for flag -block: must be at least 1M"},
      {{"--host="}, "invalid value \"\" for flag -host: must be a host"},
      {{"--pick=four"},
       "invalid value \"four\" for flag -pick: must be one, two or three"},
      {{"--parts=a,"},
       "invalid value \"a,\" for flag -parts: must name parts from a, b, c, "
       "separated by commas"},
      {{"--parts=A"},
       "invalid value \"A\" for flag -parts: must name parts from a, b, c, "
       "separated by commas"},
      {{"--span=0s"},
       "invalid value \"0s\" for flag -span: must be a positive whole number "
       "with a unit: s, m, h, d or w"},
      // The rows' order decides which of two bad values is told, not the
      // command line's.
      {{"--span=0s", "--level=2"},
       "invalid value \"2\" for flag -level: must be a number from 0 to 1"},
      {{"--loud=maybe"},
       "invalid boolean value \"maybe\" for -loud: parse error"},
  };
  for (const Case& c : cases) {
    // The first argument is enough to tell the cases apart, since each starts with a different
    // one.
    SCOPED_TRACE(c.args[0]);
    Result<Settings> settings = applied(c.args);
    ASSERT_FALSE(settings.has_value());
    EXPECT_EQ(settings.error().Message, c.message);
  }
}

}  // namespace
}  // namespace lottery_verifier

/*
 * Checks the option parser from three sides: the integer reader by itself, an option set's reading
 * of an argument list, and the text printed when a command does not run. The integer tests call
 * parseIntegerOption directly; the others build an OptionSet for a command called demo, parse into
 * it and read the values back by name. A parse that fails or asks for help goes to
 * finishWithoutRun, which writes to the given Output and returns the exit status: 2 for a fault, 0
 * for help. The fixture keeps one set and one captured string through a test, so loops that
 * compare the captured text clear it first.
 */
#include "tools/lottery_verifier/io/options.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace lottery_verifier {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ParseIntegerOption, ReadsEveryForm) {
  struct Case {
    std::string text;
    std::int64_t want;
  };
  // The prefix picks the base: "0x3e9" is 768 + 224 + 9 = 1001 and "0o1751" is 512 + 448 + 40 + 1
  // = 1001, while "010" is octal 8 without a letter. An underscore may stand between digits or
  // straight after a prefix. The lowest value has a magnitude one above kMax, so the range test
  // has to take the sign into account.
  const Case cases[] = {
      {"1001", 1001},
      {"+1001", 1001},
      {"-1001", -1001},
      {"0x3e9", 1001},
      {"0X3E9", 1001},
      {"0o1751", 1001},
      {"0O1751", 1001},
      {"0b1111101001", 1001},
      {"0B1", 1},
      {"010", 8},
      {"0", 0},
      {"-0", 0},
      {"00", 0},
      {"1_001", 1001},
      {"0x_3e9", 1001},
      {"0_7", 7},
      {"1_0_0_1", 1001},
      {"-0x8000000000000000", kMin},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"0x7fff_ffff_ffff_ffff", kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::int64_t> got = parseIntegerOption(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().Message;
    EXPECT_EQ(got.value(), c.want);
  }
}

TEST(ParseIntegerOption, RejectsMalformedAndOutOfRange) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string parse = "parse error", range = "value out of range";
  // "09" fails because its leading zero makes it octal. "\xD9\xA1" is a decimal digit of another
  // script in UTF-8, and only ASCII digits count. 18446744073709551616 is 2^64, which would wrap
  // to 0 in unsigned 64-bit arithmetic, so overflow has to be noticed while digits are added.
  const Case cases[] = {
      {"", parse},
      {"+", parse},
      {"-", parse},
      {"09", parse},
      {"0x", parse},
      {"0b", parse},
      {"0o", parse},
      {"0x_", parse},
      {"_1", parse},
      {"1_", parse},
      {"1__0", parse},
      {" 1", parse},
      {"1 ", parse},
      {"+-1", parse},
      {"1.0", parse},
      {"0b2", parse},
      {"0xg", parse},
      {"1e3", parse},
      {"\xD9\xA1", parse},
      {"9223372036854775808", range},
      {"-9223372036854775809", range},
      {"18446744073709551616", range},
      {"0x1_0000_0000_0000_0000", range},
      // Overflow is seen before a later bad character.
      {"99999999999999999999x", range},
      {"99999999999999999999_", range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::int64_t> got = parseIntegerOption(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message, c.message);
  }
}

class OptionSetTest : public ::testing::Test {
 protected:
  // The text option is declared before the integer one; the listing below shows them the other way
  // round.
  OptionSet set_{"demo",
                 {{"name", OptionType::kText, "A name"},
                  {"count", OptionType::kInteger, "A count"}}};
  std::string err_;

  // Returns the exit status the parse ends the command with, or nothing
  // when the command runs.
  std::optional<int> parse(std::vector<std::string> args) {
    // This Output ends when the call returns, so its text has reached err_ before a test compares
    // it.
    Output err(&err_);
    Result<ParseOutcome> parsed = set_.Parse(args);
    // Two outcomes go past this line: a failed result, and a successful one that is not kParsed,
    // which is how help arrives.
    if (parsed && parsed.value() == ParseOutcome::kParsed) return std::nullopt;
    return finishWithoutRun(set_, parsed, err);
  }
};

// Options are listed by name, count before name, whatever their order in the set. kText is shown
// as string and kInteger as int.
constexpr char kListing[] =
    "Usage of demo:\n"
    "  -count int\n"
    "    \tA count\n"
    "  -name string\n"
    "    \tA name\n";

TEST_F(OptionSetTest, ReadsValuesInBothForms) {
  // An option that needs a value takes the next argument even if it starts with a dash, so -x
  // becomes the first name. The later -name replaces it, and the first equals sign alone splits
  // the argument, leaving "a=b". The operand "rest" ends the options, so -z is not reported as
  // undefined.
  EXPECT_EQ(parse({"--name", "-x", "-count=0x10", "-name=a=b", "rest", "-z"}),
            std::nullopt);
  EXPECT_EQ(set_.Text("name"), "a=b");
  EXPECT_EQ(set_.Integer("count"), 16);
  EXPECT_EQ(err_, "");
}

TEST_F(OptionSetTest, StopsWhereOptionsEnd) {
  // "--", "-", an empty argument and a plain word all end the options. Reading on would show: -bad
  // is not defined, and the second -count would leave 2.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-count", "1", "--", "-bad"},
           {"-count", "1", "-", "-bad"},
           {"-count", "1", "", "-bad"},
           {"-count", "1", "x", "-count", "2"}}) {
    EXPECT_EQ(parse(args), std::nullopt);
    EXPECT_EQ(set_.Integer("count"), 1);
  }
  // Nothing after the equals sign is an empty value, not a missing one.
  EXPECT_EQ(parse({"-name="}), std::nullopt);
  EXPECT_EQ(set_.Text("name"), "");
}

TEST_F(OptionSetTest, CountsTheArgumentsTakenAsOptions) {
  struct Case {
    std::vector<std::string> args;
    std::size_t consumed;
  };
  // "--" counts as taken, so "-count=1", "--" gives 2; a lone "-" is an operand and is left out,
  // so "-name", "x", "-" gives 2 as well.
  const Case cases[] = {
      {{}, 0},
      {{"a.jsonl"}, 0},
      {{"-count", "1", "a", "b"}, 2},
      {{"-count=1", "--", "-a"}, 2},
      {{"-name", "x", "-", "b"}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.args), std::nullopt);
    EXPECT_EQ(set_.Consumed(), c.consumed);
  }
}

TEST(OptionSetFlags, TakeNoValueUnlessGivenAfterEquals) {
  OptionSet set{"demo",
                {{"all", OptionType::kFlag, "Everything"},
                 {"count", OptionType::kInteger, "A count"}}};
  struct Case {
    std::vector<std::string> args;
    std::optional<int> status;
    bool all;
    std::string err;
  };
  // A flag is listed without a type word after its name.
  const std::string listing =
      "Usage of demo:\n  -all\n    \tEverything\n  -count int\n    \tA "
      "count\n";
  const Case cases[] = {
      {{}, std::nullopt, false, ""},
      {{"-all", "false"}, std::nullopt, true, ""},  // "false" is an operand
      {{"--all=false"}, std::nullopt, false, ""},
      {{"-all", "-all=0"}, std::nullopt, false, ""},
      {{"-all=T"}, std::nullopt, true, ""},
      {{"-all=TRUE", "-count", "3"}, std::nullopt, true, ""},
      {{"-all=yes"},
       2,
       false,
       "invalid boolean value \"yes\" for -all: parse error\n" + listing},
      {{"-all="},
       2,
       false,
       "invalid boolean value \"\" for -all: parse error\n" + listing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    // Parsing into a copy keeps a flag set by one case from showing in the next.
    OptionSet fresh = set;
    std::string err;
    {
      // The inner block ends the Output before err is compared below.
      Output out(&err);
      Result<ParseOutcome> parsed = fresh.Parse(c.args);
      EXPECT_EQ(parsed
                    ? std::nullopt
                    : std::optional<int>(finishWithoutRun(fresh, parsed, out)),
                c.status);
    }
    if (!c.status) {
      EXPECT_EQ(fresh.Flag("all"), c.all);
    }
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(OptionSetTest, ReportsFaultsWithTheListing) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The message for an undefined name shows one dash however many were typed, so --slot=1 is
  // reported as -slot, while a syntax fault repeats the argument as typed. Names are matched with
  // their case. The last row shows a bad value quoted with its control and non-UTF-8 bytes
  // escaped.
  const Case cases[] = {
      {{"-slot", "1"}, "flag provided but not defined: -slot"},
      {{"--slot=1"}, "flag provided but not defined: -slot"},
      {{"-5"}, "flag provided but not defined: -5"},
      {{"-Name", "x"}, "flag provided but not defined: -Name"},
      {{"-count"}, "flag needs an argument: -count"},
      {{"---count", "1"}, "bad flag syntax: ---count"},
      {{"-=1"}, "bad flag syntax: -=1"},
      {{"--=1"}, "bad flag syntax: --=1"},
      {{"-count", "09"}, "invalid value \"09\" for flag -count: parse error"},
      {{"-count", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -count: value out of "
       "range"},
      // Every occurrence is checked, even one a later one would replace.
      {{"-count", "x", "-count", "1"},
       "invalid value \"x\" for flag -count: parse error"},
      {{"-count", "\"a\\b\t\x01\xff\""},
       "invalid value \"\\\"a\\\\b\\t\\x01\\xff\\\"\" for flag -count: parse "
       "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    err_.clear();
    EXPECT_EQ(parse(c.args), 2);
    EXPECT_EQ(err_, c.line + "\n" + kListing);
  }
}

TEST_F(OptionSetTest, HelpPrintsTheListingAlone) {
  // Help ends the parse where it stands: the valid -count before it does not make the command run,
  // and -bad after it is not reported. A value attached to help is ignored.
  for (const char* help : {"-h", "--h", "-help", "--help", "-help=x", "-h="}) {
    err_.clear();
    EXPECT_EQ(parse({"-count", "1", help, "-bad"}), 0);
    EXPECT_EQ(err_, kListing);
  }
}

}  // namespace
}  // namespace lottery_verifier

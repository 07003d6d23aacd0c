/*
 * Turns command-line arguments into AuditOptions and, for the cluster program, ClusterOptions as
 * well. auditOptionSet or clusterOptionSet builds the table of known options; that set then goes
 * to parseAuditOptions or parseClusterOptions, which first lets it split the arguments and then
 * reads the options by name. Each value helper leaves its target alone when its option is absent
 * or faulty, so the defaults in force are whatever the caller's structs already hold. The first
 * fault ends the parse with its message, and the structs may by then be partly filled.
 */
#include "tools/lottery_verifier/audit/cli/audit_options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "tools/lottery_verifier/audit/ledger/ledger_book.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/stats/odds_report.h"
#include "tools/lottery_verifier/io/quote.h"

namespace lottery_verifier {
namespace {

// Reads the number option `name`, if given, into `*value`; fails when it is
// not a number within [low, high] (an empty value is none), `*value` then
// unchanged.
Status parseNumberOption(const OptionSet& set, std::string_view name,
                         double low, double high, double* value) {
  if (!set.Given(name)) return Status();
  const std::string& text = set.Text(name);
  double parsed = 0;
  // from_chars skips no leading space, takes no plus sign and stops at the first character it
  // cannot use. Only a stop at the very end of the text therefore means that the whole value was a
  // number: "0.5x" stops at the x and fails.
  const std::from_chars_result end =
      std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The comparisons are negated so that NaN, which from_chars reads from "nan", fails too: any
  // ordered comparison with NaN is false, so testing parsed < low or parsed > high would let it
  // through. Both bounds are themselves allowed.
  if (end.ec != std::errc() || end.ptr != text.data() + text.size() ||
      !(parsed >= low) || !(parsed <= high)) {
    return Error{"invalid value " + quoteValue(text) + " for flag -" +
                 std::string(name) + ": must be a number from " +
                 formatJsonDouble(low) + " to " + formatJsonDouble(high)};
  }
  *value = parsed;
  return Status();
}

// Reads the size option `name`, if given, into `*bytes`: a number of bytes
// with an optional K, M or G suffix (times 1024, 1024^2 or 1024^3); an
// empty value is none.
Status parseSizeOption(const OptionSet& set, std::string_view name,
                       std::uint64_t* bytes) {
  if (!set.Given(name)) return Status();
  const std::string& text = set.Text(name);
  std::string_view digits = text;
  unsigned shift = 0;
  // The empty case is split off first because back() on an empty string is undefined. A last
  // character outside "KMG" leaves shift at 0, so the number counts plain bytes.
  if (const std::size_t unit = text.empty()
                                   ? std::string_view::npos
                                   : std::string_view("KMG").find(text.back());
      unit != std::string_view::npos) {
    // The place in "KMG" gives the power of 1024: K shifts by 10, M by 20 and G by 30. "64M"
    // leaves the digits "64", and 64 << 20 is 67108864.
    shift = 10 * static_cast<unsigned>(unit + 1);
    digits.remove_suffix(1);
  }
  std::uint64_t number = 0;
  const char* const end = digits.data() + digits.size();
  const std::from_chars_result read =
      std::from_chars(digits.data(), end, number);
  // The last test refuses a number whose shift would lose high bits. With G the limit is 2^34 - 1,
  // so 17179869183G passes while 17179869184G fails instead of wrapping round to 0. A lone "K" has
  // no digits left and fails; a size of 0 passes, so a caller that needs a minimum has to test for
  // it.
  if (digits.empty() || read.ec != std::errc() || read.ptr != end ||
      number > (~std::uint64_t{0} >> shift)) {
    return Error{"invalid value " + quoteValue(text) + " for flag -" +
                 std::string(name) +
                 ": must be a number of bytes, with an optional K, M or G "
                 "suffix"};
  }
  *bytes = number << shift;
  return Status();
}

// Reads --screens, if given: names of rows of kScreenTable, separated by
// commas; an empty value names none.
Status parseScreens(const OptionSet& set, ScreenSet* screens) {
  if (!set.Given("screens")) return Status();
  const std::string& text = set.Text("screens");
  // Starts with no screen chosen, so the option replaces the default choice rather than adding to
  // it. Filling a local set keeps *screens whole when a later name turns out to be unknown.
  ScreenSet chosen{};
  // Handled before the loop, which would otherwise look up the empty text as a screen name and not
  // as a choice of none.
  if (text.empty()) {
    *screens = chosen;
    return Status();
  }
  std::string_view rest = text;
  for (;;) {
    // For the last name find returns npos, and substr(0, npos) is then the whole rest, so it needs
    // no separate case.
    const std::size_t comma = rest.find(',');
    const std::optional<std::size_t> at = findScreen(rest.substr(0, comma));
    if (!at) {
      return Error{"invalid value " + quoteValue(text) +
                   " for flag -screens: must name screens from " +
                   screenNames(", ") + ", separated by commas"};
    }
    // Naming a screen twice has the same effect as naming it once.
    chosen[*at] = true;
    if (comma == std::string_view::npos) break;
    // Steps past the comma as well. After a trailing comma the rest is empty, and the next pass
    // looks up that empty name like any other.
    rest.remove_prefix(comma + 1);
  }
  *screens = chosen;
  return Status();
}

// Reads --window, if given: a positive number of seconds with a unit, s,
// m, h, d or w.
Status parseWindow(const OptionSet& set, std::int64_t* seconds) {
  if (!set.Given("window")) return Status();
  const std::string& text = set.Text("window");
  constexpr std::string_view kUnits = "smhdw";
  // Runs parallel to kUnits: the index found there picks the factor here, so a new unit must go
  // into both at the same place.
  constexpr std::int64_t kUnitSeconds[] = {1, 60, 3600, 86400, 604800};
  // A valid value has at least one digit and a unit, hence two characters.
  const std::size_t unit =
      text.size() < 2 ? std::string_view::npos : kUnits.find(text.back());
  std::int64_t number = 0;
  const char* const end = text.data() + text.size() - 1;
  const std::from_chars_result read = std::from_chars(text.data(), end, number);
  // The unit is tested first because npos must not reach kUnitSeconds[unit] in the last condition.
  // Dividing the largest int64 by the factor keeps the product below from overflowing. "7d" gives
  // 7 * 86400 = 604800 seconds, while "0d" and "-7d" fail the test for less than 1.
  if (unit == std::string_view::npos || read.ec != std::errc() ||
      read.ptr != end || number < 1 ||
      number > std::numeric_limits<std::int64_t>::max() / kUnitSeconds[unit]) {
    return Error{"invalid value " + quoteValue(text) +
                 " for flag -window: must be a positive whole number with a "
                 "unit: s, m, h, d or w"};
  }
  *seconds = number * kUnitSeconds[unit];
  return Status();
}

// Reads --window-draws, if given: a positive whole number.
Status parseWindowLines(const OptionSet& set, std::uint64_t* lines) {
  if (!set.Given("window-draws")) return Status();
  const std::string& text = set.Text("window-draws");
  std::uint64_t number = 0;
  const char* const end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, number);
  // Reading into an unsigned type makes a minus sign a parse error, so "-5" fails without a test
  // of its own. Zero parses but is below 1, and a number too large for 64 bits sets ec.
  if (read.ec != std::errc() || read.ptr != end || number < 1) {
    return Error{"invalid value " + quoteValue(text) +
                 " for flag -window-draws: must be a positive whole number"};
  }
  *lines = number;
  return Status();
}

// Reads the file option `name`, if given, into `*path`; fails when its
// value is empty, `*path` then unchanged.
Status parsePathOption(const OptionSet& set, std::string_view name,
                       std::string* path) {
  if (!set.Given(name)) return Status();
  const std::string& text = set.Text(name);
  // An empty path is refused here, so an empty string in the options can only come from the caller
  // and not from a value given by the user.
  if (text.empty()) {
    return Error{"invalid value " + quoteValue(text) + " for flag -" +
                 std::string(name) + ": must name a file"};
  }
  *path = text;
  return Status();
}

// The audit's options.
std::vector<OptionDef> auditOptionDefs() {
  // The defaults named in these texts are only words for the reader of the help. The parsers write
  // nothing for an absent option, so a changed default has to be changed both here and where the
  // options struct gets its initial values.
  return {{"all", OptionType::kFlag,
           "Also write an ok finding for each record with none"},
          {"quiet", OptionType::kFlag, "Leave out the summary"},
          {"seed-hash-of", OptionType::kText,
           "What seed_hash commits to: text (the seed as written, "
           "default) or bytes (the decoded seed)"},
          {"odds", OptionType::kText,
           "Write the exact odds of each weight list to this file "
           "(JSON Lines)"},
          {"charts", OptionType::kText,
           "Write what the screens counted, for charts, to this file (JSON "
           "Lines): each list's windows and slot positions, each player's "
           "top outcomes"},
          {"alpha", OptionType::kText,
           "Chance of any statistical finding on a fair ledger, "
           "at most (default 0.001)"},
          {"disclosed", OptionType::kText,
           "Compare the rates disclosed in this JSON file with the "
           "exact odds"},
          {"rate-tolerance", OptionType::kText,
           "How much further a disclosed rate may be from the "
           "exact one than half a unit of its last digit (default "
           "0)"},
          {"memory", OptionType::kText,
           "Most bytes of ichiban tables kept between batches, "
           "with an optional K, M or G suffix (default 1G)"},
          {"screens", OptionType::kText,
           "Statistical screens to run, separated by commas "
           "(default all: " +
               screenNames(", ") + ")"},
          {"window", OptionType::kText,
           "Length of the odds-drift windows by time, with a "
           "unit s, m, h, d or w (default 7d)"},
          {"window-draws", OptionType::kText,
           "Lines of a ledger per odds-drift window when draws "
           "have no time (default 10000)"}};
}

}  // namespace

// Builds the set for the single-machine program. parseClusterOptions also asks for "scheduler" and
// "blocksize", which this set does not define, so it needs the set from clusterOptionSet.
OptionSet auditOptionSet() {
  return OptionSet(std::string(kAuditProgram), auditOptionDefs());
}

// Extends the shared definitions instead of repeating them, which is what lets parseAuditOptions
// read a cluster set unchanged. An option added to auditOptionDefs appears in both programs.
OptionSet clusterOptionSet() {
  std::vector<OptionDef> options = auditOptionDefs();
  options.push_back({"scheduler", OptionType::kText,
                     "Address of the cluster's scheduler (default: a "
                     "cluster of this machine, a worker process per core)"});
  options.push_back({"blocksize", OptionType::kText,
                     "Bytes of a ledger per part, with an optional K, M or "
                     "G suffix, at least 1M (default 64M; a .gz ledger is "
                     "one part)"});
  return OptionSet(std::string(kClusterProgram), std::move(options));
}

// Splits `args` with `set`, then checks the options one after another and takes the remaining
// arguments as ledgers. Use `options` only when the outcome is kParsed: after an error, the fields
// read before the fault keep their new values.
Result<ParseOutcome> parseAuditOptions(std::span<const std::string> args,
                                       OptionSet& set, AuditOptions* options) {
  Result<ParseOutcome> parsed = set.Parse(args);
  // Any outcome but kParsed goes back to the caller as it is, before `options` is touched and
  // before a missing ledger could be reported.
  if (!parsed || parsed.value() != ParseOutcome::kParsed) return parsed;
  options->All = set.Flag("all");
  options->Quiet = set.Flag("quiet");
  // "bytes" is the only value that writes HashOf. "text", like an absent option, keeps what the
  // caller's struct holds, so that field has to start out as the text choice. An empty value that
  // was given is an error.
  const std::string& hashOf = set.Text("seed-hash-of");
  if (hashOf == "bytes") {
    options->HashOf = SeedHashOf::kBytes;
  } else if (set.Given("seed-hash-of") && hashOf != "text") {
    return Error{"invalid value " + quoteValue(hashOf) +
                 " for flag -seed-hash-of: must be text or bytes"};
  }
  if (Status alpha = parseNumberOption(set, "alpha", 0, 1, &options->Alpha);
      !alpha) {
    return alpha.error();
  }
  if (Status tolerance = parseNumberOption(set, "rate-tolerance", 0, 1,
                                           &options->RateTolerance);
      !tolerance) {
    return tolerance.error();
  }
  if (Status memory = parseSizeOption(set, "memory", &options->TableBudget);
      !memory) {
    return memory.error();
  }
  if (Status screens = parseScreens(set, &options->Screens); !screens) {
    return screens.error();
  }
  if (Status window = parseWindow(set, &options->Windows.Seconds); !window) {
    return window.error();
  }
  if (Status lines = parseWindowLines(set, &options->Windows.Lines); !lines) {
    return lines.error();
  }
  // std::pair deduces const char* for each name, so names of different lengths still form one list
  // type. The order here decides which fault is reported when several paths are empty.
  for (auto [name, path] : {std::pair{"odds", &options->OddsPath},
                            std::pair{"charts", &options->ChartsPath},
                            std::pair{"disclosed", &options->DisclosedPath}}) {
    if (Status named = parsePathOption(set, name, path); !named) {
      return named.error();
    }
  }
  // Consumed() is meaningful only after Parse above; what follows that many arguments is a ledger,
  // in the order given.
  options->Ledgers.assign(args.begin() + set.Consumed(), args.end());
  if (options->Ledgers.empty()) {
    return Error{
        "no ledger given: name one or more files, or - for standard input"};
  }
  if (options->Ledgers.size() > kMaxLedgers) {
    return Error{"too many ledgers: at most " + std::to_string(kMaxLedgers)};
  }
  return ParseOutcome::kParsed;
}

// Runs the shared parse first, so a faulty audit option or a missing ledger is reported before a
// faulty cluster option. `set` must come from clusterOptionSet.
Result<ParseOutcome> parseClusterOptions(std::span<const std::string> args,
                                         OptionSet& set, AuditOptions* options,
                                         ClusterOptions* cluster) {
  Result<ParseOutcome> parsed = parseAuditOptions(args, set, options);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) return parsed;
  cluster->Scheduler = set.Text("scheduler");
  // Tells an option given with an empty value, which is an error, from one left out, which selects
  // the local cluster.
  if (set.Given("scheduler") && cluster->Scheduler.empty()) {
    return Error{
        "invalid value \"\" for flag -scheduler: must be the "
        "address of a scheduler"};
  }
  if (Status size = parseSizeOption(set, "blocksize", &cluster->BlockBytes);
      !size) {
    return size.error();
  }
  // parseSizeOption has no lower bound, so the minimum is enforced here. The test also covers the
  // value `cluster` came with when the option is absent; a default below the minimum would make
  // every run without the option fail.
  if (cluster->BlockBytes < kMinBlockBytes) {
    return Error{"invalid value " + quoteValue(set.Text("blocksize")) +
                 " for flag -blocksize: must be at least 1M"};
  }
  return ParseOutcome::kParsed;
}

}  // namespace lottery_verifier

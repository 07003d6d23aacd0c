/*
 * Defines the command-line options of the audit and of its cluster variant as tables, and turns
 * arguments into AuditOptions and ClusterOptions. Each row ties a name and help text to a kind of
 * value and the field it fills; the same rows serve to build the OptionSet that parses and to
 * apply the parsed values. The cluster program takes the audit's rows plus its own, and its parser
 * runs the audit's first. The last functions in between derive from the options what the list
 * findings and screens need.
 */
#include "tools/lottery_verifier/audit/options/audit_options.h"

#include <string>

#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {
namespace {

// The audit's options, in the order their values are checked.
std::vector<OptionRow<AuditOptions>> makeAuditRows() {
  using A = AuditOptions;
  // The two window rows pass lambdas because their fields lie inside Windows, where a pointer to a
  // member of AuditOptions cannot reach.
  return {
      flagRow<A>("all", "Also write an ok finding for each record with none",
                 memberOf(&A::All)),
      flagRow<A>("quiet", "Leave out the summary", memberOf(&A::Quiet)),
      valueRow<A>("seed-hash-of", "What seed_hash commits to",
                  choiceKind<SeedHashOf>(
                      {{"text", "the seed as written", SeedHashOf::kText},
                       {"bytes", "the decoded seed", SeedHashOf::kBytes}}),
                  memberOf(&A::HashOf)),
      valueRow<A>("alpha",
                  "Chance of any statistical finding on a fair ledger, at "
                  "most",
                  numberKind(0, 1), memberOf(&A::Alpha)),
      valueRow<A>("rate-tolerance",
                  "How much further a disclosed rate may be from the exact "
                  "one than half a unit of its last digit",
                  numberKind(0, 1), memberOf(&A::RateTolerance)),
      valueRow<A>("memory", "Most bytes of ichiban tables kept between batches",
                  sizeKind(), memberOf(&A::TableBudget)),
      valueRow<A>("screens", "Statistical screens to run, separated by commas",
                  nameListKind("screens", screenNameList()),
                  memberOf(&A::Screens)),
      valueRow<A>(
          "window", "Length of the odds-drift windows by time", durationKind(),
          [](A& options) -> std::int64_t& { return options.Windows.Seconds; }),
      valueRow<A>(
          "window-draws",
          "Lines of a ledger per odds-drift window when draws have no "
          "time",
          positiveKind(),
          [](A& options) -> std::uint64_t& { return options.Windows.Lines; }),
      valueRow<A>("odds",
                  "Write the exact odds of each weight list to this file "
                  "(JSON Lines)",
                  fileKind(), memberOf(&A::OddsPath)),
      valueRow<A>("charts",
                  "Write what the screens counted, for charts, to this file "
                  "(JSON Lines): each list's windows and slot positions, each "
                  "player's top outcomes",
                  fileKind(), memberOf(&A::ChartsPath)),
      valueRow<A>("disclosed",
                  "Compare the rates disclosed in this JSON file with the "
                  "exact odds",
                  fileKind(), memberOf(&A::DisclosedPath)),
  };
}

// The cluster's own options, checked after the audit's and its ledgers.
std::vector<OptionRow<ClusterOptions>> makeClusterRows() {
  using C = ClusterOptions;
  return {
      valueRow<C>("scheduler", "Address of the cluster's scheduler",
                  nonEmptyKind("address", "must be the address of a scheduler"),
                  memberOf(&C::Scheduler),
                  "a cluster of this machine, a worker process per core"),
      valueRow<C>("blocksize", "Bytes of a ledger per part",
                  sizeKind(kMinBlockBytes), memberOf(&C::BlockBytes),
                  "a .gz ledger is one part"),
  };
}

}  // namespace

// An empty name is refused so that an empty path can stand for an option not given, as
// screenNeedsOf reads ChartsPath.
ValueKind<std::string> fileKind() {
  return nonEmptyKind("file", "must name a file");
}

// The rows are built on the first call and live until the program ends, so the returned span stays
// valid. Initialization of a local static is thread-safe.
std::span<const OptionRow<AuditOptions>> auditOptionRows() {
  static const std::vector<OptionRow<AuditOptions>> rows = makeAuditRows();
  return rows;
}

std::span<const OptionRow<ClusterOptions>> clusterOptionRows() {
  static const std::vector<OptionRow<ClusterOptions>> rows = makeClusterRows();
  return rows;
}

OptionSet auditOptionSet() {
  return OptionSet(std::string(kAuditProgram), optionDefs(auditOptionRows()));
}

// Keeps the pointer to the disclosed lists without copying them, so they must outlive the check.
// writeListFindings dereferences it unconditionally: pass an empty vector, not null, when nothing
// is disclosed.
ListCheck listCheckOf(const AuditOptions& options,
                      const std::vector<DisclosedList>* disclosed) {
  return ListCheck{options.Alpha, options.RateTolerance, disclosed,
                   options.Screens};
}

// A charts file needs its counts even when no screen that uses them is chosen.
ScreenNeeds screenNeedsOf(const AuditOptions& options) {
  return screenNeeds(options.Screens, !options.ChartsPath.empty());
}

// The audit's options come first and the cluster's are appended, so any audit option works in both
// programs.
OptionSet clusterOptionSet() {
  std::vector<OptionDef> options = optionDefs(auditOptionRows());
  for (const OptionDef& option : optionDefs(clusterOptionRows())) {
    options.push_back(option);
  }
  return OptionSet(std::string(kClusterProgram), std::move(options));
}

// Parses into `set`, copies the values into `options`, then takes the remaining arguments as
// ledgers. The set must hold the audit's options, alone or with the cluster's.
Result<ParseOutcome> parseAuditOptions(std::span<const std::string> args,
                                       OptionSet& set, AuditOptions* options) {
  Result<ParseOutcome> parsed = set.Parse(args);
  // An error, or an outcome other than kParsed, goes back to the caller before `options` is
  // touched.
  if (!parsed || parsed.value() != ParseOutcome::kParsed) return parsed;
  if (Status applied = applyOptions(auditOptionRows(), set, options);
      !applied) {
    return applied.error();
  }
  // Consumed() is the number of arguments taken as options: with --quiet a b it is 1, which leaves
  // a and b as ledgers.
  options->Ledgers.assign(args.begin() + set.Consumed(), args.end());
  if (options->Ledgers.empty()) {
    return Error{
        "no ledger given: name one or more files, or - for standard input"};
  }
  // LedgerBook::Admit requires file numbers below kMaxLedgers; counted from 0, exactly kMaxLedgers
  // files still fit.
  if (options->Ledgers.size() > kMaxLedgers) {
    return Error{"too many ledgers: at most " + std::to_string(kMaxLedgers)};
  }
  return ParseOutcome::kParsed;
}

// Expects the set of clusterOptionSet(), since one Parse call inside parseAuditOptions reads both
// groups of options.
Result<ParseOutcome> parseClusterOptions(std::span<const std::string> args,
                                         OptionSet& set, AuditOptions* options,
                                         ClusterOptions* cluster) {
  Result<ParseOutcome> parsed = parseAuditOptions(args, set, options);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) return parsed;
  // Reads the values that `set` still holds from that parse; `cluster` stays untouched if the
  // audit's options or ledgers were refused.
  if (Status applied = applyOptions(clusterOptionRows(), set, cluster);
      !applied) {
    return applied.error();
  }
  return ParseOutcome::kParsed;
}

}  // namespace lottery_verifier

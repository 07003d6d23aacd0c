// The options of lottery_audit and the ledgers it is given.

#ifndef LOTTERY_VERIFIER_AUDIT_OPTIONS_AUDIT_OPTIONS_H_
#define LOTTERY_VERIFIER_AUDIT_OPTIONS_AUDIT_OPTIONS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/input/disclosure.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/option_table.h"
#include "tools/lottery_verifier/io/options.h"

namespace lottery_verifier {

// The level at which the family of statistical tests errs at most, by
// default.
inline constexpr double kDefaultAlpha = 0.001;

struct AuditOptions {
  bool All = false;
  bool Quiet = false;
  SeedHashOf HashOf = SeedHashOf::kText;
  std::string OddsPath;    // empty: no odds file
  std::string ChartsPath;  // empty: no charts file
  double Alpha = kDefaultAlpha;
  std::string DisclosedPath;  // empty: no disclosed rates
  double RateTolerance = kDefaultRateTolerance;
  std::uint64_t TableBudget = kDefaultTableBudget;  // bytes of tables kept
  ScreenSet Screens = kAllScreens;
  WindowRule Windows;
  std::vector<std::string> Ledgers;
};

// The audit's options, in the order parseAuditOptions checks their
// values: the listing, the defaults it shows and the messages of bad values
// come from these rows, and the module's keyword arguments, the page's
// fields and the manual page are held to them by tests.
std::span<const OptionRow<AuditOptions>> auditOptionRows();

// A file option's kind: any name but the empty one ("must name a file").
ValueKind<std::string> fileKind();

// Returns the audit's options, none set.
OptionSet auditOptionSet();

// What the list findings of an audit with `options` are made with, the
// disclosed rates `disclosed` (kept by the caller) among them.
ListCheck listCheckOf(const AuditOptions& options,
                      const std::vector<DisclosedList>* disclosed);

// What the screens of an audit with `options` keep.
ScreenNeeds screenNeedsOf(const AuditOptions& options);

// The program that audits on a cluster, and what it takes beside the
// audit's options.
inline constexpr std::string_view kClusterProgram = "lottery_verifier.cluster";
inline constexpr std::uint64_t kDefaultBlockBytes = 64 << 20;
// The smallest -blocksize, 1M: each part costs tasks of its own, so that
// tiny parts cost far more than the audit of their records.
inline constexpr std::uint64_t kMinBlockBytes = 1 << 20;
struct ClusterOptions {
  std::string Scheduler;  // empty: a cluster of this machine
  std::uint64_t BlockBytes = kDefaultBlockBytes;
};

// The cluster's own options, checked after the audit's options and its
// ledgers.
std::span<const OptionRow<ClusterOptions>> clusterOptionRows();

// Returns the options of an audit on a cluster, none set: the audit's,
// -scheduler and -blocksize.
OptionSet clusterOptionSet();

// Parses `args` (options, then the ledgers) with `set` into `*options`.
// Returns kParsed when the audit runs or kHelp at -h; fails with the
// fault's line ("no ledger given: ...", "invalid value ... for flag
// -alpha: ..."), `*options` then partly set.
Result<ParseOutcome> parseAuditOptions(std::span<const std::string> args,
                                       OptionSet& set, AuditOptions* options);

// Parses `args` as parseAuditOptions does, with `set` from
// clusterOptionSet(), and the cluster's own options into `*cluster`.
Result<ParseOutcome> parseClusterOptions(std::span<const std::string> args,
                                         OptionSet& set, AuditOptions* options,
                                         ClusterOptions* cluster);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_OPTIONS_AUDIT_OPTIONS_H_

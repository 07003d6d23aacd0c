// Step 1 of an audit in parts (part_audit.h): the audit of one part, and
// the buckets its logs are cut into.

#include "tools/lottery_verifier/audit/parts/part_audit.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "tools/lottery_verifier/audit/input/ledger_input.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/parts/part_format.h"
#include "tools/lottery_verifier/audit/run/batch_checker.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/base/int_hash.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {
namespace {

// Takes the digest's first eight bytes as a number, in the machine's byte order. They lie within
// the 96 bits that name a draw in resolveBucket, so draws of one name share a bucket. Requires
// buckets > 0, as issueBucket does.
std::size_t drawBucket(const Digest& draw, std::size_t buckets) {
  std::uint64_t bits;
  std::memcpy(&bits, draw.data(), sizeof bits);
  return bits % buckets;
}

}  // namespace

// The parts of one audit must use the same `buckets`, or the logs of a shared issue would not meet
// in one bucket.
std::size_t issueBucket(std::int64_t issueID, std::size_t buckets) {
  // Consecutive issues spread over the buckets.
  return hashInteger(static_cast<std::uint64_t>(issueID)) % buckets;
}

// A bad prelude fails the call itself. A ledger that cannot be opened or read sets only
// outcome.Failure, and the findings, sums and logs of the records checked until then are still
// returned.
Result<PartOutcome> auditPart(const AuditOptions& options,
                              const PartSource& source,
                              std::span<const std::string_view> preludes,
                              std::size_t buckets,
                              std::span<const std::int64_t> periods) {
  assert(source.FirstLine >= 1 && source.File < options.Ledgers.size());
  PartOutcome outcome;
  RecordComparer comparer(options.TableBudget);
  comparer.CountPeriods({periods.begin(), periods.end()});
  if (buckets > 0) comparer.KeepLogs();
  for (std::string_view bytes : preludes) {
    if (bytes.empty()) continue;  // nothing to tell
    Result<Prelude> prelude = decodePrelude(bytes);
    if (!prelude) return prelude.error();
    for (const IssuePrelude& issue : prelude.value().Issues) {
      // Preludes are loaded before the first record is read, so that the comparer already knows
      // the first records and claims of earlier parts.
      comparer.Preload(issue);
    }
    for (const DrawLog& draw : prelude.value().Draws) comparer.Preload(draw);
  }
  ScreenCounts screens(options.Windows, screenNeedsOf(options));
  {
    // `out` writes into outcome.Findings and ends with this block, before outcome is returned.
    Output out(&outcome.Findings);
    AuditReport report(options.Ledgers, options.All, &out);
    std::unique_ptr<LedgerInput> input;
    const std::string& name = options.Ledgers[source.File];
    const std::string_view path = source.Path.empty() ? name : source.Path;
    Result<std::unique_ptr<LedgerInput>> opened =
        source.Text    ? LedgerInput::FromText(*source.Text)
        : source.Range ? LedgerInput::OpenPart(name, path, source.Range->Offset,
                                               source.Range->Length)
                       : LedgerInput::Open(name, source.Path);
    if (opened) {
      input = std::move(opened).value();
    } else {
      // With no input the checking is skipped, but sums are still encoded below, so Sums has its
      // usual form.
      outcome.Failure = opened.error().Message;
    }
    if (input != nullptr) {
      std::optional<Worker> reader;
      try {
        reader.emplace();
      } catch (const std::system_error&) {
        // The part is read on this thread.
      }
      BatchChecker checker(options.HashOf, &comparer, &report, &screens);
      Result<std::uint64_t> read = checkLedger(
          *input, source.File, source.FirstLine, reader ? &*reader : nullptr,
          checker, [](std::uint64_t) { return Status(); });
      if (read) {
        outcome.Lines = read.value();
      } else {
        // Lines stays 0 here, even when records before the failure were checked.
        outcome.Failure = read.error().Message;
      }
    }
    out.Flush();
    encodePartSums(report.Counted(), comparer.UnlimitedDraws(),
                   comparer.UnlimitedLists(), screens, comparer.TopPositions(),
                   &outcome.Sums);
  }
  if (buckets > 0) {
    // Empty buckets are encoded too, so Logs has exactly `buckets` entries and Logs[k] is bucket k
    // in every part.
    std::vector<PartLogs> logs(buckets);
    for (IssueLog& issue : comparer.IssueLogs()) {
      // The issue is moved, not copied, but its ID is still intact when the index is computed:
      // std::move is only a cast until push_back runs.
      logs[issueBucket(issue.IssueID, buckets)].Issues.push_back(
          std::move(issue));
    }
    for (const DrawLog& draw : comparer.DrawLogs()) {
      logs[drawBucket(draw.Draw, buckets)].Draws.push_back(draw);
    }
    for (const PartLogs& bucket : logs) {
      outcome.Logs.push_back(encodeLogs(bucket));
    }
  }
  return outcome;
}

}  // namespace lottery_verifier

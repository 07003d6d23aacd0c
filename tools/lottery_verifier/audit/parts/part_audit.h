// Auditing ledgers in parts, in other processes or on other machines, with
// the results of one audit of them all. A part is a run of whole lines of
// one ledger (or a whole ledger, as a gzip ledger must be), with the number
// of its first line.
//
// 1. Each part is audited alone (auditPart with no prelude), keeping logs
//    of its issues and draws, cut into buckets by their keys.
// 2. Each bucket is resolved (resolveBucket) over the logs of every part in
//    ledger order: what the parts before a part tell it of the issues and
//    draws it shares with them (its prelude), and whether that changes the
//    part's findings or sums, in which case it is audited again with its
//    preludes.
// 3. The parts' sums merge in ledger order (mergePartSums); a PartedReport
//    writes the parts' findings in order, then the lists' findings and odds
//    of the merged sums, the summary and the exit status, all as one audit
//    of every ledger would.
//
// Everything handed between the steps is bytes of part_format.h, so that
// any process of one build may take any step; equal inputs give equal
// bytes. The steps live in part_audit.cc (1, and the buckets),
// bucket_resolve.cc (2), sums_merge.cc and parted_report.cc (3); the
// report ends as every audit does (audit/run/audit_ending.h).

#ifndef LOTTERY_VERIFIER_AUDIT_PARTS_PART_AUDIT_H_
#define LOTTERY_VERIFIER_AUDIT_PARTS_PART_AUDIT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/audit/parts/part_format.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/run/audit_ending.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {

// Bytes of a plain ledger file, cut into whole lines as
// LedgerInput::OpenPart cuts them.
struct ByteRange {
  std::uint64_t Offset = 0;
  std::uint64_t Length = 0;
};

// Where a part is.
struct PartSource {
  std::uint32_t File = 0;       // in AuditOptions::Ledgers
  std::uint64_t FirstLine = 1;  // the number of its first line
  // Its lines, given; or, without them, the lines of Range of its file; or
  // without both, the whole ledger, read from its file.
  std::optional<std::string_view> Text;
  std::optional<ByteRange> Range;
  // Where that file is, when not at its name (as seen from elsewhere);
  // messages still give its name.
  std::string Path;
};

// What the audit of a part gives.
struct PartOutcome {
  std::string Findings;  // of its records, in line order
  // Set when reading the ledger failed ("read NAME: ..."), after the
  // records of Findings.
  std::optional<std::string> Failure;
  std::uint64_t Lines = 0;        // line breaks read
  std::string Sums;               // for mergePartSums and PartedReport::Finish
  std::vector<std::string> Logs;  // per bucket, for resolveBucket
};

// Audits the part `source` of the ledgers of `options`, going on from
// `preludes` (those resolveBucket gave it, from every bucket, an empty one
// telling nothing; none when the part is audited alone), and with `buckets` > 0
// keeps its logs in that many buckets. Counts its lists' draws in the
// periods of the disclosure's history `periods` (disclosurePeriods of the
// disclosure that PartedReport::Start read: PartedReport::Periods). Fails
// when a prelude is not one resolveBucket made. Requires: source.FirstLine
// >= 1, source.File < options.Ledgers.size().
Result<PartOutcome> auditPart(const AuditOptions& options,
                              const PartSource& source,
                              std::span<const std::string_view> preludes,
                              std::size_t buckets,
                              std::span<const std::int64_t> periods);

// What resolving one bucket gives.
struct BucketOutcome {
  std::vector<std::string> Preludes;  // per part (empty: nothing to tell)
  std::vector<bool> Again;  // per part: to be audited again with its preludes
  std::string Coverage;     // for PartedReport::Finish
};

// Resolves one bucket from `logs`: logs[k] is that bucket of part k's logs,
// the parts in ledger order. Fails when a log is not one auditPart made.
Result<BucketOutcome> resolveBucket(std::span<const std::string_view> logs);

// Returns the sums of two consecutive runs of parts, `later` after
// `earlier`. Fails when either is not part sums of auditPart or
// mergePartSums.
Result<std::string> mergePartSums(std::string_view earlier,
                                  std::string_view later);

// The end of an audit in parts, on one thread: checks the outputs and
// reads the disclosure as the audit does before it reads a ledger, writes
// the parts' findings in order, then finishes.
class PartedReport {
 public:
  // Returns a report for `options`, writing findings to `out` and messages
  // to `err`, or fails with the audit's message when an output is an input
  // or the disclosure or odds file cannot be read or made. Nothing is
  // written then.
  static Result<std::unique_ptr<PartedReport>> Start(
      const AuditOptions& options, Output& out, Output& err);
  ~PartedReport();

  // Writes the findings of the next part, whose sums are `sums`, and counts
  // them; fails with the audit's message when standard output cannot be
  // written, or when `sums` are not a part's sums.
  Status Write(std::string_view findings, std::string_view sums);

  // Ends the audit as one that failed with `error` after the parts written:
  // writes the message and the summary of those parts. Returns
  // kAuditFailed.
  int Fail(const Error& error);

  // Ends the audit of every ledger: the lists' findings and odds of `sums`
  // (every part's, merged), with the issues' coverage from every bucket's
  // outcome; then the summary. Returns the exit status (kAuditFailed, as
  // parts that do not fit, for sums or coverage that no parts of this
  // audit make, such as sums counted in the periods of another
  // disclosure). When `mayCommit`
  // is given, it is called before the odds and charts files are moved into
  // place: if it returns false, they are not, nothing more is written, and
  // the audit ends with kAuditFailed.
  int Finish(std::string_view sums, std::span<const std::string_view> coverage,
             const std::function<bool()>& mayCommit = nullptr);

  // The periods of the disclosure's history, for every part's auditPart.
  std::vector<std::int64_t> Periods() const {
    return disclosurePeriods(ending_.Disclosed());
  }

 private:
  PartedReport(const AuditOptions& options, AuditEnding ending, Output& out,
               Output& err);

  Output& out_;
  Output& err_;
  AuditEnding ending_;  // the disclosure, --odds and --charts
  AuditReport report_;
  std::uint64_t unlimitedDraws_ = 0;  // of the parts written
};

// The bucket of an issue and of an unlimited draw, from the keys' own
// bits: the same in every process.
std::size_t issueBucket(std::int64_t issueID, std::size_t buckets);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_PARTS_PART_AUDIT_H_

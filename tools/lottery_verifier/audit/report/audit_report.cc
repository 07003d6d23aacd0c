/*
 * Turns checked records into JSON findings, keeps the counts, and derives both the summary and the
 * exit status from them. WriteRecord gathers one record's findings in a buffer and sends them out
 * together; findings made elsewhere go through Start and Write and share the same counts.
 * AddCounts brings in the counts of other reports, so Status and PrintSummary treat those records
 * like the ones written here. The report keeps no finding once it is written.
 */
#include "tools/lottery_verifier/audit/report/audit_report.h"

#include <cstdio>

#include "tools/lottery_verifier/audit/stats/odds_report.h"

namespace lottery_verifier {
namespace {

// The ichiban issues the summary lists one by one.
constexpr std::size_t kListedIssues = 10;

// The position of a kind in every array of counts, here and in Counts, so arrays can be added
// element by element.
std::size_t indexOf(FindingKind kind) { return static_cast<std::size_t>(kind); }

namespace key = json_key;

}  // namespace

// Counts the finding at once, before its text is complete, so a caller must not start one it may
// drop.
FindingWriter AuditReport::Start(std::string* text, RecordPlace place,
                                 FindingKind kind) {
  ++counts_[indexOf(kind)];
  return FindingWriter(text, ledgers_[place.File], place.Line, kind);
}

// A record can have several findings, each counted under its own kind: one with a wrong reward and
// a repeated slot adds 1 to both kinds but 1 to the records. The counts by kind can therefore sum
// to more than the records.
void AuditReport::WriteRecord(std::uint32_t file, const CheckedLine& line) {
  ++records_;
  findings_.clear();
  const RecordPlace place{file, line.Line};
  auto finding = [&](FindingKind kind) {
    return Start(&findings_, place, kind);
  };
  // An invalid record gets this one finding and is counted neither as ok nor as a checked
  // commitment.
  if (line.Invalid) {
    finding(FindingKind::kInvalid).Text(key::kMessage, *line.Invalid).Finish();
    *out_ << findings_;
    return;
  }
  if (line.CommitmentChecked) ++commitments_;
  // A record that claims no reward cannot mismatch.
  if (line.Claimed && *line.Claimed != line.Expected) {
    finding(FindingKind::kMismatch)
        .Integer(key::kIssueID, line.IssueID)
        .Integer(key::kExpected, line.Expected)
        .Integer(key::kClaimed, *line.Claimed)
        .Finish();
  }
  if (line.BadSeedHash) {
    finding(FindingKind::kCommitment)
        .Integer(key::kIssueID, line.IssueID)
        .Text(key::kSeedHash, line.BadSeedHash->Given)
        .Text(key::kComputed, line.BadSeedHash->Computed)
        .Finish();
  }
  if (line.DuplicateOf) {
    // Slots count from 0 inside the audit and from 1 in findings, so slot 0 is written as 1.
    finding(FindingKind::kDuplicateSlot)
        .Integer(key::kIssueID, line.IssueID)
        .Unsigned(key::kSlotIndex, line.Slot + 1)
        .Text(key::kFirstFile, ledgers_[line.DuplicateOf->File])
        .Unsigned(key::kFirstLine, line.DuplicateOf->Line)
        .Finish();
  }
  // Both kinds below have the same members and differ only in the earlier record they point to.
  auto placed = [&](FindingKind kind, RecordPlace first) {
    finding(kind)
        .Integer(key::kIssueID, line.IssueID)
        .Text(key::kFirstFile, ledgers_[first.File])
        .Unsigned(key::kFirstLine, first.Line)
        .Finish();
  };
  if (line.ConflictsWith) {
    placed(FindingKind::kConflictingIssue, *line.ConflictsWith);
  }
  if (line.RepeatOf) placed(FindingKind::kRepeatedDraw, *line.RepeatOf);
  // An empty buffer means that no check above made a finding. The record counts as ok even when ok
  // findings are not asked for.
  if (findings_.empty()) {
    ++counts_[indexOf(FindingKind::kOk)];
    if (!all_) return;
    // Built directly and not through `finding`, which would count the record as ok a second time.
    FindingWriter(&findings_, ledgers_[file], line.Line, FindingKind::kOk)
        .Integer(key::kIssueID, line.IssueID)
        .Integer(key::kRewardID, line.Expected)
        .Finish();
  }
  *out_ << findings_;
}

// Goes by the table's CountsAsFinding, so kinds without it can have counts and still leave the
// status at kAuditClean.
int AuditReport::Status() const {
  for (const FindingKindInfo& info : kFindingKindTable) {
    if (info.CountsAsFinding && counts_[indexOf(info.Kind)] != 0) {
      return kAuditFindings;
    }
  }
  return kAuditClean;
}

void AuditReport::AddCounts(const Counts& counts) {
  records_ += counts.Records;
  commitments_ += counts.Commitments;
  for (std::size_t k = 0; k < kFindingKinds; ++k) counts_[k] += counts.Kinds[k];
}

void AuditReport::PrintSummary(const ComparerSummary& totals,
                               const ScreenSummary* screens, double seconds,
                               Output& err) const {
  auto count = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
  const std::size_t ledgers = ledgers_.size();
  err << kAuditProgram << ": " << count(records_) << " records in "
      << count(ledgers) << (ledgers == 1 ? " ledger" : " ledgers");
  for (const FindingKindInfo& info : kFindingKindTable) {
    // The first kind follows a colon, the others a comma.
    err << (info.Kind == kFindingKindTable[0].Kind ? ": " : ", ")
        << count(counts_[indexOf(info.Kind)]) << ' ' << info.Name;
  }
  err << '\n'
      << kAuditProgram << ": " << count(totals.IchibanIssues)
      << " ichiban issues, " << count(totals.UnlimitedDraws)
      << " unlimited draws, " << count(commitments_)
      << " commitments checked\n";
  printCoverage(totals, err);
  if (screens != nullptr) printScreens(*screens, err);
  char timing[128];
  // A run of zero seconds shows a rate of 0 instead of dividing by zero; 2000 records in 0.5 s
  // show as 4000 records/s.
  std::snprintf(timing, sizeof timing, "%.3f s, %.0f records/s", seconds,
                seconds > 0 ? records_ / seconds : 0.0);
  err << kAuditProgram << ": " << timing << '\n';
  err.Flush();
}

void AuditReport::printScreens(const ScreenSummary& screens, Output& err) {
  err << kAuditProgram << ": " << static_cast<std::int64_t>(screens.Tests)
      << (screens.Tests == 1 ? " statistical test, " : " statistical tests, ")
      << static_cast<std::int64_t>(screens.LeftOut)
      << " left out as unable to reach the level, the others adjusted "
         "together by Holm's method with Tarone's refinement at alpha "
      << formatJsonDouble(screens.Alpha) << '\n';
  // Skipped runs parallel to kScreenTable, and holds a reason just for the screens that were not
  // run.
  for (std::size_t k = 0; k < kScreens; ++k) {
    if (!screens.Skipped[k]) continue;
    err << kAuditProgram << ": " << kScreenTable[k]->Name
        << " not run: " << *screens.Skipped[k] << '\n';
  }
}

void AuditReport::printCoverage(const ComparerSummary& totals,
                                Output& err) const {
  const std::vector<IssueCoverage>& issues = totals.Coverage;
  if (issues.empty()) return;
  // The totals cover all the issues, including those past kListedIssues that get no line of their
  // own.
  std::uint64_t slots = 0, claimed = 0;
  for (const IssueCoverage& issue : issues) {
    slots += issue.PoolSize;
    claimed += issue.ClaimedSlots;
  }
  err << kAuditProgram << ": ichiban pools: " << std::to_string(slots)
      << " slots, " << std::to_string(claimed) << " claimed\n";
  for (std::size_t k = 0; k < issues.size() && k < kListedIssues; ++k) {
    err << kAuditProgram << ": issue " << issues[k].IssueID << ": "
        << std::to_string(issues[k].ClaimedSlots) << " of "
        << std::to_string(issues[k].PoolSize) << " slots claimed\n";
  }
  // With 12 issues, 10 are listed and this line reports the other 2.
  if (issues.size() > kListedIssues) {
    err << kAuditProgram << ": "
        << std::to_string(issues.size() - kListedIssues)
        << " more ichiban issues\n";
  }
}

}  // namespace lottery_verifier

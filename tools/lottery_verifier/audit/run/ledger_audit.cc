#include "tools/lottery_verifier/audit/run/ledger_audit.h"

#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "tools/lottery_verifier/audit/input/batch_reader.h"
#include "tools/lottery_verifier/audit/input/ledger_input.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/run/batch_checker.h"
#include "tools/lottery_verifier/audit/run/progress_line.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {
namespace {

// One audit: reads the ledgers in turn, checks and compares their records,
// then ends through `ending`. Run on one thread, which owns every member;
// the checker's threads take turns with the report.
class Auditor {
 public:
  Auditor(const AuditOptions& options, AuditEnding& ending, Output& out,
          Output& err, const std::atomic<bool>* stop)
      : options_(options),
        ending_(ending),
        out_(out),
        stop_(stop),
        comparer_(options.TableBudget),
        report_(options.Ledgers, options.All, &out),
        screens_(options.Windows, screenNeedsOf(options)),
        checker_(options.HashOf, &comparer_, &report_, &screens_) {
    comparer_.CountPeriods(disclosurePeriods(ending.Disclosed()));
    std::uint64_t total = 0;
    for (const std::string& name : options.Ledgers) {
      total += ledgerFileSize(name);
    }
    progress_.emplace(&err, total);
    try {
      reader_.emplace();
    } catch (const std::system_error&) {
      // The ledgers are read on this thread.
    }
  }

  // Audits every ledger in turn, then ends; moves no file into place.
  AuditOutcome Run(Output& err) {
    Status done;
    for (std::uint32_t file = 0; done && file < options_.Ledgers.size();
         ++file) {
      done = readLedger(file);
    }
    AuditEnding::Steps steps;
    steps.Stop = stop_;
    steps.BeforeMessages = [this] { progress_->Clear(); };
    return ending_.Finish(std::move(done),
                          AuditLists{&comparer_.UnlimitedLists(), &screens_,
                                     comparer_.TopPositions()},
                          comparer_.Summary(), report_, out_, err, steps);
  }

 private:
  bool stopped() const {
    return stop_ != nullptr && stop_->load(std::memory_order_relaxed);
  }
  Status readLedger(std::uint32_t file);

  const AuditOptions& options_;
  AuditEnding& ending_;
  Output& out_;
  const std::atomic<bool>* const stop_;  // null when never stopped
  std::optional<ProgressLine> progress_;
  RecordComparer comparer_;
  AuditReport report_;
  ScreenCounts screens_;
  std::uint64_t bytesDone_ = 0;   // of the ledgers finished
  std::optional<Worker> reader_;  // reads the next batch
  // Last: its threads are waited for before what they use goes.
  BatchChecker checker_;
};

Status Auditor::readLedger(std::uint32_t file) {
  Result<std::unique_ptr<LedgerInput>> opened =
      LedgerInput::Open(options_.Ledgers[file]);
  if (!opened) return opened.error();
  LedgerInput& input = *opened.value();
  Result<std::uint64_t> read =
      checkLedger(input, file, 1, reader_ ? &*reader_ : nullptr, checker_,
                  [&](std::uint64_t consumed) -> Status {
                    progress_->Update(checker_.Checked(), bytesDone_ + consumed,
                                      comparer_.TablesBuilt());
                    if (stopped()) {
                      return Error{std::string(kAuditStoppedMessage)};
                    }
                    if (const int error = out_.WriteError(); error != 0) {
                      return standardOutputError(error);
                    }
                    return Status();
                  });
  if (!read) return read.error();
  bytesDone_ += input.Consumed();
  return Status();
}

}  // namespace

AuditOutcome auditLedgers(const AuditOptions& options, Output& out, Output& err,
                          const AuditControl& control) {
  Result<AuditEnding> started =
      AuditEnding::Start(options, control.FindingsToStandardOutput);
  if (!started) return sayFailure(started.error(), err);
  AuditEnding ending = std::move(started).value();
  AuditOutcome finished;
  {
    // Gone, with its memory and threads, before the files are moved.
    Auditor auditor(options, ending, out, err, control.Stop);
    finished = auditor.Run(err);
  }
  return ending.Commit(std::move(finished), control.MayCommit, true, err);
}

}  // namespace lottery_verifier

/*
 * Takes an audit from its arguments to its exit status. runAudit parses the options, refuses
 * outputs that clash with inputs or with one another, reads the disclosed lists and creates the
 * replacement files before an Auditor starts. The Auditor passes the ledgers one after another
 * through the checker, which fills the book, the report and the screens it was given, and then
 * writes the lists' findings, odds and charts from them. Failures come back as Status or Result
 * values and end as one message on the error output. The replacement files are committed last,
 * once the Auditor is gone and its status is not kAuditFailed.
 */
#include "tools/lottery_verifier/audit/cli/audit_command.h"

#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "tools/lottery_verifier/audit/cli/audit_options.h"
#include "tools/lottery_verifier/audit/cli/progress_line.h"
#include "tools/lottery_verifier/audit/input/batch_reader.h"
#include "tools/lottery_verifier/audit/input/disclosure.h"
#include "tools/lottery_verifier/audit/input/ledger_input.h"
#include "tools/lottery_verifier/audit/ledger/ledger_book.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/report/chart_lines.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/run/batch_checker.h"
#include "tools/lottery_verifier/io/output_file.h"
#include "tools/lottery_verifier/io/quote.h"
#include "tools/lottery_verifier/io/receipt.h"
#include "tools/lottery_verifier/text/file_error.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {
namespace {

Error stoppedError() { return Error{std::string(kAuditStoppedMessage)}; }

// One audit: reads the ledgers in turn, checks and compares their records,
// then writes the lists' findings and the odds. Run on one thread, which
// owns every member; the checker's threads take turns with the report.
class Auditor {
 public:
  // Keeps references to `options`, `out` and `err` and plain pointers to the two files, so the
  // caller must keep them alive as long as the Auditor. Members are set in the order of their
  // declaration, so book_, report_ and screens_ exist by the time checker_ takes their addresses.
  Auditor(const AuditOptions& options, std::vector<DisclosedList> disclosed,
          ReplacementFile* odds, ReplacementFile* charts, Output& out,
          Output& err, const std::atomic<bool>* stop)
      : options_(options),
        disclosed_(std::move(disclosed)),
        odds_(odds),
        charts_(charts),
        out_(out),
        err_(err),
        stop_(stop),
        book_(options.TableBudget),
        report_(options.Ledgers, options.All, &out),
        screens_(options.Windows, screenNeedsOf(options)),
        checker_(options.HashOf, &book_, &report_, &screens_) {
    // The sizes are summed before any reading, so that progress is measured against the whole run
    // and not against one ledger.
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

  // Audits every ledger in turn; returns the exit status.
  int Run() {
    // A default Status is a success. The loop condition tests it first, so the first ledger that
    // fails keeps the later ones from being opened.
    Status done;
    for (std::uint32_t file = 0; done && file < options_.Ledgers.size();
         ++file) {
      done = readLedger(file);
    }
    // Catches a stop raised after the last progress callback, before the work on the lists begins.
    if (done && stopped()) done = stoppedError();
    if (done) done = finishLists();
    // Flushed before the error is read, so that a write failing only when the buffer goes out
    // still fails the audit.
    out_.Flush();
    if (done && out_.WriteError() != 0) {
      done = standardOutputError(out_.WriteError());
    }
    // A stop is what ended the audit, whatever failed with it (a write to
    // findings no longer read).
    if (!done && stopped()) done = stoppedError();
    // The progress line shares err_ with the message and the summary, so it is cleared before
    // either is printed.
    progress_->Clear();
    if (!done) {
      err_ << kAuditProgram << ": " << InputText{done.error().Message} << '\n';
    }
    // Printed after a failure too, with what was gathered until then; only Quiet leaves it out.
    if (!options_.Quiet) printSummary();
    return done ? report_.Status() : kAuditFailed;
  }

 private:
  // Relaxed order is enough: the flag's value alone is used, and no other data is read on the
  // strength of it.
  bool stopped() const {
    return stop_ != nullptr && stop_->load(std::memory_order_relaxed);
  }
  Status readLedger(std::uint32_t file);
  // Writes the lists' findings and the odds file, and names the disclosed
  // lists that no ledger has.
  Status finishLists();
  void printSummary() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
    report_.PrintSummary(book_.Summary(),
                         screenSummary_ ? &*screenSummary_ : nullptr, seconds,
                         err_);
  }

  const AuditOptions& options_;
  const std::vector<DisclosedList> disclosed_;
  ReplacementFile* const odds_;    // null without --odds
  ReplacementFile* const charts_;  // null without --charts
  Output& out_;
  Output& err_;
  const std::atomic<bool>* const stop_;  // null when never stopped
  std::optional<ProgressLine> progress_;
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
  LedgerBook book_;
  AuditReport report_;
  ScreenBook screens_;
  std::optional<ScreenSummary> screenSummary_;  // once the lists are done
  // Added to what the open ledger has consumed: after a first ledger of 100 bytes, 40 bytes into
  // the second are shown as 140.
  std::uint64_t bytesDone_ = 0;                 // of the ledgers finished
  std::optional<Worker> reader_;                // reads the next batch
  // Last: its threads are waited for before what they use goes.
  BatchChecker checker_;
};

// Opens one ledger and runs it through checker_. The callback given to checkLedger moves the
// progress line and turns a stop request or a failed write to out_ into an error, so neither has
// to wait for the end of the ledger to be noticed.
Status Auditor::readLedger(std::uint32_t file) {
  Result<std::unique_ptr<LedgerInput>> opened =
      LedgerInput::Open(options_.Ledgers[file]);
  if (!opened) return opened.error();
  LedgerInput& input = *opened.value();
  Result<std::uint64_t> read =
      checkLedger(input, file, 1, reader_ ? &*reader_ : nullptr, checker_,
                  [&](std::uint64_t consumed) -> Status {
                    progress_->Update(checker_.Checked(), bytesDone_ + consumed,
                                      book_.TablesBuilt());
                    if (stopped()) return stoppedError();
                    if (const int error = out_.WriteError(); error != 0) {
                      return standardOutputError(error);
                    }
                    return Status();
                  });
  if (!read) return read.error();
  // Added only once the ledger is done. The callback adds its own count to bytesDone_, so adding
  // it earlier would count this ledger twice.
  bytesDone_ += input.Consumed();
  return Status();
}

Status Auditor::finishLists() {
  // The positions come from the whole book, so they are set after the last ledger and before
  // writeListFindings is handed the screens.
  for (const auto& [issueID, bins] : book_.TopPositions()) {
    screens_.SetPositions(issueID, bins);
  }
  const ListCheck check = listCheckOf(options_, &disclosed_);
  Result<ListOutcome> lists = writeListFindings(
      book_.UnlimitedLists(), screens_, check, &report_, odds_);
  if (!lists) return lists.error();
  if (charts_ != nullptr) {
    if (Status charted =
            writeChartLines(book_.UnlimitedLists(), screens_, report_, charts_);
        !charted) {
      return charted.error();
    }
  }
  screenSummary_ = lists.value().Screens;
  // Cleared again here because printUnmatched writes to the same output as the progress line.
  progress_->Clear();
  printUnmatched(disclosed_, lists.value().Unmatched, err_);
  return Status();
}

}  // namespace

Error standardOutputError(int errorNumber) {
  return Error{
      fileErrorText("write", "standard output", systemCause(errorNumber))};
}

// An empty path leaves its pointer null, which the Auditor and Commit take as an output not asked
// for. When the second file cannot be created, the first goes with `files`, uncommitted.
Result<AuditFiles> AuditFiles::Create(const AuditOptions& options) {
  AuditFiles files;
  // The pairs hold addresses, so assigning through `file` fills the members of `files` although
  // each pair is a copy.
  for (auto [path, file] : {std::pair{&options.OddsPath, &files.Odds},
                            std::pair{&options.ChartsPath, &files.Charts}}) {
    if (path->empty()) continue;
    Result<std::unique_ptr<ReplacementFile>> created =
        ReplacementFile::Create(*path);
    if (!created) return created.error();
    *file = std::move(created).value();
  }
  return files;
}

Status AuditFiles::Commit() {
  // Every file written first, so that one that cannot be leaves the other
  // as it was too.
  for (const auto* file : {&Odds, &Charts}) {
    if (*file == nullptr) continue;
    if (Status finished = (*file)->Finish(); !finished) return finished;
  }
  for (const auto* file : {&Odds, &Charts}) {
    if (*file == nullptr) continue;
    if (Status committed = (*file)->Commit(); !committed) return committed;
  }
  return Status();
}

// `unmatched` holds indexes into `disclosed`, so both must come from the same, unchanged vector.
void printUnmatched(const std::vector<DisclosedList>& disclosed,
                    const std::vector<std::size_t>& unmatched, Output& err) {
  for (std::size_t k : unmatched) {
    err << kAuditProgram << ": disclosed list "
        << static_cast<std::int64_t>(disclosed[k].Position) << " ("
        << InputText{quoteValue(disclosed[k].WeightsText)}
        << ") is in no ledger\n";
  }
}

// No path is a success with no lists. A parse error gets the path put before it here, while a read
// error is returned as it came.
Result<std::vector<DisclosedList>> readDisclosure(const AuditOptions& options) {
  if (options.DisclosedPath.empty()) return std::vector<DisclosedList>{};
  Result<std::string> content = readReceiptFile(options.DisclosedPath);
  if (!content) return content.error();
  Result<std::vector<DisclosedList>> lists =
      parseDisclosedRates(content.value());
  if (!lists) {
    return WrapError("disclosed rates " + options.DisclosedPath, lists.error());
  }
  return lists;
}

// Runs before any output is created. Giving one path to both --odds and --charts passes the
// comparison with the inputs and is left to the last check.
Status checkOutputs(const AuditOptions& options, bool standardOutput) {
  std::vector<NamedFile> inputs;
  for (const std::string& name : options.Ledgers) {
    // "-" stands for standard input, so it is named with descriptor 0 rather than as a file of
    // that name; standard output gets descriptor 1 below in the same way.
    inputs.push_back(name == "-" ? NamedFile{"-", 0} : NamedFile{name});
  }
  if (!options.DisclosedPath.empty()) {
    inputs.push_back(NamedFile{options.DisclosedPath});
  }
  std::vector<NamedFile> outputs;
  if (standardOutput) outputs.push_back(NamedFile{"standard output", 1});
  if (!options.OddsPath.empty()) outputs.push_back(NamedFile{options.OddsPath});
  if (!options.ChartsPath.empty()) {
    outputs.push_back(NamedFile{options.ChartsPath});
  }
  if (Status apart = checkOutputsAreNotInputs(outputs, inputs); !apart) {
    return apart;
  }
  return checkOutputsAreDistinct(outputs);
}

int runAudit(std::span<const std::string> args, Output& out, Output& err) {
  return runAudit(args, out, err, AuditControl{});
}

// Each step that can fail without reading a ledger comes first, so a bad option or an unreadable
// disclosure ends the run before any replacement file is made.
int runAudit(std::span<const std::string> args, Output& out, Output& err,
             const AuditControl& control) {
  AuditOptions options;
  OptionSet optionSet = auditOptionSet();
  Result<ParseOutcome> parsed = parseAuditOptions(args, optionSet, &options);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) {
    // Help ends with 0, a fault with kAuditFailed (2).
    return finishWithoutRun(optionSet, parsed, err);
  }
  auto fail = [&](const Error& error) {
    err << kAuditProgram << ": " << InputText{error.Message} << '\n';
    return kAuditFailed;
  };
  if (Status distinct = checkOutputs(options, control.FindingsToStandardOutput);
      !distinct) {
    return fail(distinct.error());
  }
  Result<std::vector<DisclosedList>> disclosed = readDisclosure(options);
  if (!disclosed) return fail(disclosed.error());
  Result<AuditFiles> files = AuditFiles::Create(options);
  if (!files) return fail(files.error());
  AuditFiles made = std::move(files).value();
  int status;
  {
    // The inner block ends the Auditor, and with it the checker's threads, before the files it
    // points to are committed.
    Auditor auditor(options, std::move(disclosed).value(), made.Odds.get(),
                    made.Charts.get(), out, err, control.Stop);
    status = auditor.Run();
  }
  // MayCommit may be empty, which allows the commit. It is asked only after a run that did not
  // fail; a refusal is reported as a stop, and `made` is dropped without a commit.
  if (status != kAuditFailed && control.MayCommit && !control.MayCommit()) {
    return fail(stoppedError());
  }
  // Any status but kAuditFailed commits, whatever the report found. For kAuditFailed nothing is
  // printed here, as Run has already written the message.
  if (status != kAuditFailed) {
    if (Status committed = made.Commit(); !committed) {
      return fail(committed.error());
    }
  }
  return status;
}

}  // namespace lottery_verifier

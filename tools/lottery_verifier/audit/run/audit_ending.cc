/*
 * Frames an audit between its preparation and the final move of its output files. Start refuses
 * clashing files, loads the disclosure and creates the replacement files, and the ending it
 * returns carries the last two on to the later calls. Finish takes the result of reading the
 * ledgers through a single Status that later stages can turn into a failure, then gives back an
 * outcome. That outcome goes to Commit, which moves files only when its status is not
 * kAuditFailed. Start returns its errors for the caller to print, while Finish prints its own
 * through sayFailure.
 */
#include "tools/lottery_verifier/audit/run/audit_ending.h"

#include <optional>

#include "tools/lottery_verifier/audit/report/chart_lines.h"
#include "tools/lottery_verifier/io/quote.h"
#include "tools/lottery_verifier/io/receipt.h"
#include "tools/lottery_verifier/text/file_error.h"

namespace lottery_verifier {
namespace {

Error stoppedError() { return Error{std::string(kAuditStoppedMessage)}; }

}  // namespace

Error standardOutputError(int errorNumber) {
  return Error{
      fileErrorText("write", "standard output", systemCause(errorNumber))};
}

Result<AuditFiles> AuditFiles::Create(const AuditOptions& options) {
  AuditFiles files;
  // Pairs each option's path with the address of the member it fills, so that the assignment at
  // the end of the body lands in `files` itself.
  for (auto [path, file] : {std::pair{&options.OddsPath, &files.Odds},
                            std::pair{&options.ChartsPath, &files.Charts}}) {
    if (path->empty()) continue;
    Result<std::unique_ptr<ReplacementFile>> created =
        ReplacementFile::Create(*path);
    // Returning here destroys `files`, so an odds file already made is released when the charts
    // file fails.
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
  // Reached only once both files are finished; a null pointer is a file that was not asked for.
  for (const auto* file : {&Odds, &Charts}) {
    if (*file == nullptr) continue;
    if (Status committed = (*file)->Commit(); !committed) return committed;
  }
  return Status();
}

void printDisclosedLists(const std::vector<DisclosedList>& disclosed,
                         const std::vector<std::size_t>& positions,
                         std::string_view what, Output& err) {
  // Each k is an index into `disclosed` and must be below its size; the number printed is the
  // entry's Position, not k.
  for (std::size_t k : positions) {
    err << kAuditProgram << ": disclosed list "
        << static_cast<std::int64_t>(disclosed[k].Position) << " ("
        << InputText{quoteValue(disclosed[k].WeightsText)} << ") " << what
        << '\n';
  }
}

Result<std::vector<DisclosedList>> readDisclosure(const AuditOptions& options) {
  if (options.DisclosedPath.empty()) return std::vector<DisclosedList>{};
  Result<std::string> content = readReceiptFile(options.DisclosedPath);
  if (!content) return content.error();
  Result<std::vector<DisclosedList>> lists =
      parseDisclosedRates(content.value());
  if (!lists) {
    // The parser sees only the text, so the path is added to its error here; a read failure is
    // passed on unchanged.
    return WrapError("disclosed rates " + options.DisclosedPath, lists.error());
  }
  return lists;
}

Status checkOutputs(const AuditOptions& options, bool standardOutput) {
  std::vector<NamedFile> inputs;
  for (const std::string& name : options.Ledgers) {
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
  // Inputs come first: an output that clashes with both an input and another output is reported
  // for the input.
  if (Status apart = checkOutputsAreNotInputs(outputs, inputs); !apart) {
    return apart;
  }
  return checkOutputsAreDistinct(outputs);
}

AuditOutcome sayFailure(const Error& error, Output& err) {
  AuditOutcome outcome;
  {
    // Composes the line in outcome.Failure, with err's terminal setting, so the caller gets the
    // same text as `err`. The block ends `line` before the string is read below. Status keeps its
    // default, kAuditFailed.
    Output line(&outcome.Failure, err.IsTerminal());
    line << kAuditProgram << ": " << InputText{error.Message};
  }
  err << outcome.Failure << '\n';
  return outcome;
}

Result<AuditEnding> AuditEnding::Start(const AuditOptions& options,
                                       bool findingsToStandardOutput) {
  if (Status distinct = checkOutputs(options, findingsToStandardOutput);
      !distinct) {
    return distinct.error();
  }
  Result<std::vector<DisclosedList>> disclosed = readDisclosure(options);
  if (!disclosed) return disclosed.error();
  // Made last, so that a refused output or an unreadable disclosure returns before a file is
  // created.
  Result<AuditFiles> files = AuditFiles::Create(options);
  if (!files) return files.error();
  // The clock for the summary starts with this construction, so the time spent on the checks, the
  // disclosure and creating the files is not counted.
  AuditEnding ending(options);
  ending.disclosed_ = std::move(disclosed).value();
  ending.files_ = std::move(files).value();
  return ending;
}

Status AuditEnding::writeLists(AuditLists& lists, AuditReport& report,
                               Output& err, const Steps& steps,
                               ListOutcome* outcome) {
  // The positions must be in Screens before the findings and charts below are written from it.
  for (const auto& [issueID, bins] : lists.Positions) {
    lists.Screens->SetPositions(issueID, bins);
  }
  const ListCheck check = listCheckOf(*options_, &disclosed_);
  Result<ListOutcome> written = writeListFindings(
      *lists.Tallies, *lists.Screens, check, &report, files_.Odds.get());
  if (!written) return written.error();
  if (files_.Charts != nullptr) {
    if (Status charted = writeChartLines(*lists.Tallies, *lists.Screens, report,
                                         files_.Charts.get());
        !charted) {
      return charted;
    }
  }
  *outcome = std::move(written).value();
  // Called even when no message follows. A failure above returns before this point, leaving
  // `outcome` unset.
  if (steps.BeforeMessages) steps.BeforeMessages();
  printDisclosedLists(disclosed_, outcome->Unmatched, "is in no ledger", err);
  printDisclosedLists(disclosed_, outcome->Idle, "is in no draw of its period",
                      err);
  // The count picks the wording: 1 gives "1 unlimited draw has no time", 3 gives "3 unlimited
  // draws have no time".
  if (outcome->Untimed > 0) {
    err << kAuditProgram << ": " << static_cast<std::int64_t>(outcome->Untimed)
        << (outcome->Untimed == 1 ? " unlimited draw has"
                                  : " unlimited draws have")
        << " no time: not checked against the disclosure's periods\n";
  }
  return Status();
}

AuditOutcome AuditEnding::Finish(Status read, AuditLists lists,
                                 const ComparerSummary& totals,
                                 AuditReport& report, Output& out, Output& err,
                                 const Steps& steps) {
  auto stopped = [&] {
    return steps.Stop != nullptr && steps.Stop->load(std::memory_order_relaxed);
  };
  Status done = std::move(read);
  // Catches a stop set after the last batch was read, before the lists' findings are begun.
  if (done && stopped()) done = stoppedError();
  std::optional<ListOutcome> listed;
  if (done) {
    ListOutcome outcome;
    done = writeLists(lists, report, err, steps, &outcome);
    if (done) listed = std::move(outcome);
  }
  // Flushed after a failure too, so findings already buffered still go out. The write error is
  // read only afterwards, since the flush itself may raise it, and it does not replace an earlier
  // failure.
  out.Flush();
  if (done && out.WriteError() != 0) {
    done = standardOutputError(out.WriteError());
  }
  // A stop is what ended the audit, whatever failed with it (a write to
  // findings no longer read).
  if (!done && stopped()) done = stoppedError();
  if (steps.BeforeMessages) steps.BeforeMessages();
  AuditOutcome outcome;
  if (!done) {
    outcome = sayFailure(done.error(), err);
  } else {
    outcome.Status = report.Status();
  }
  if (!options_->Quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
    // The summary follows a failure as well; without completed list findings it gets null for the
    // screens.
    report.PrintSummary(totals, listed ? &listed->Screens : nullptr, seconds,
                        err);
  }
  return outcome;
}

AuditOutcome AuditEnding::Commit(AuditOutcome finished,
                                 const std::function<bool()>& mayCommit,
                                 bool sayStopped, Output& err) {
  // A failed outcome has had its message printed, so it goes back unchanged and mayCommit is not
  // called.
  if (finished.Status == kAuditFailed) return finished;
  if (mayCommit && !mayCommit()) {
    if (sayStopped) return sayFailure(stoppedError(), err);
    // Failure stays empty here, which tells the caller that no message was written.
    return AuditOutcome{kAuditFailed, std::string()};
  }
  if (Status committed = files_.Commit(); !committed) {
    return sayFailure(committed.error(), err);
  }
  return finished;
}

}  // namespace lottery_verifier

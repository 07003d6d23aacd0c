#include "tools/lottery_verifier/audit/audit_command.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "tools/lottery_verifier/audit/disclosure.h"
#include "tools/lottery_verifier/audit/findings.h"
#include "tools/lottery_verifier/audit/ledger_book.h"
#include "tools/lottery_verifier/audit/ledger_input.h"
#include "tools/lottery_verifier/audit/line_check.h"
#include "tools/lottery_verifier/audit/odds_lines.h"
#include "tools/lottery_verifier/audit/odds_report.h"
#include "tools/lottery_verifier/audit/progress_line.h"
#include "tools/lottery_verifier/audit/worker.h"
#include "tools/lottery_verifier/main/options.h"
#include "tools/lottery_verifier/main/quote.h"
#include "tools/lottery_verifier/main/receipt.h"
#include "tools/lottery_verifier/verify/swap_targets.h"

namespace lottery_verifier {
namespace {

constexpr std::string_view kProgram = "lottery_audit";
// Bytes of a ledger read before their lines are checked, and the size of
// the pieces the checking threads take.
constexpr std::size_t kBatchBytes = 4 << 20;
constexpr std::size_t kChunkBytes = 256 << 10;
constexpr std::size_t kReadBytes = 1 << 20;
// The buffer holds a batch and one line of the largest receipt size; its
// pages are touched only as far as it is filled.
constexpr std::size_t kBufferBytes =
    kBatchBytes + kMaxReceiptBytes + kReadBytes;
// The significance level of the fairness test, by default.
constexpr double kDefaultAlpha = 0.001;
// The ichiban issues the summary lists one by one.
constexpr std::size_t kListedIssues = 10;

struct AuditOptions {
  bool All = false;
  bool Quiet = false;
  SeedHashOf HashOf = SeedHashOf::kText;
  std::string OddsPath;  // empty: no odds file
  double Alpha = kDefaultAlpha;
  std::string DisclosedPath;  // empty: no disclosed rates
  double RateTolerance = kDefaultRateTolerance;
  std::uint64_t TableBudget = kDefaultTableBudget;  // bytes
  std::vector<std::string> Ledgers;
};

// Reads the number option `name`, if given, into `*value`; returns false
// after writing the fault when it is not a number within [low, high].
Status parseNumberOption(const OptionSet& set, std::string_view name,
                         double low, double high, double* value) {
  const std::string& text = set.Text(name);
  if (text.empty()) return Status();
  double parsed = 0;
  const std::from_chars_result end =
      std::from_chars(text.data(), text.data() + text.size(), parsed);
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
// with an optional K, M or G suffix (times 1024, 1024^2 or 1024^3).
Status parseSizeOption(const OptionSet& set, std::string_view name,
                       std::uint64_t* bytes) {
  const std::string& text = set.Text(name);
  if (text.empty()) return Status();
  std::string_view digits = text;
  unsigned shift = 0;
  if (const std::size_t unit = std::string_view("KMG").find(text.back());
      unit != std::string_view::npos) {
    shift = 10 * static_cast<unsigned>(unit + 1);
    digits.remove_suffix(1);
  }
  std::uint64_t number = 0;
  const char* const end = digits.data() + digits.size();
  const std::from_chars_result read =
      std::from_chars(digits.data(), end, number);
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

// Returns the audit's options, none set.
OptionSet auditOptionSet() {
  return OptionSet(std::string(kProgram),
                   {{"all", OptionType::kFlag,
                     "Also write an ok finding for each record with none"},
                    {"quiet", OptionType::kFlag, "Leave out the summary"},
                    {"seed-hash-of", OptionType::kText,
                     "What seed_hash commits to: text (the seed as written, "
                     "default) or bytes (the decoded seed)"},
                    {"odds", OptionType::kText,
                     "Write the exact odds of each weight list to this file "
                     "(JSON Lines)"},
                    {"alpha", OptionType::kText,
                     "Significance level of the fairness test (default "
                     "0.001)"},
                    {"disclosed", OptionType::kText,
                     "Compare the rates disclosed in this JSON file with the "
                     "exact odds"},
                    {"rate-tolerance", OptionType::kText,
                     "Largest difference of a disclosed rate from the exact "
                     "one (default 0.000001)"},
                    {"memory", OptionType::kText,
                     "Most bytes of ichiban tables kept between batches, "
                     "with an optional K, M or G suffix (default 1G)"}});
}

// Parses the options and the ledger names into `options`. Returns kParsed
// when the audit runs, kHelp at -h, or the fault's line.
Result<ParseOutcome> parseOptions(std::span<const std::string> args,
                                  OptionSet& set, AuditOptions* options) {
  Result<ParseOutcome> parsed = set.Parse(args);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) return parsed;
  options->All = set.Flag("all");
  options->Quiet = set.Flag("quiet");
  const std::string& hashOf = set.Text("seed-hash-of");
  if (hashOf == "bytes") {
    options->HashOf = SeedHashOf::kBytes;
  } else if (hashOf != "" && hashOf != "text") {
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
  options->OddsPath = set.Text("odds");
  options->DisclosedPath = set.Text("disclosed");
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

// A piece of a batch: whole lines, and the number of line breaks in them.
struct Chunk {
  std::string_view Text;
  std::uint64_t Breaks = 0;
  std::vector<CheckedLine> Lines;
};

class Auditor {
 public:
  // `disclosed` holds the disclosed lists, `odds` the odds file (or null).
  Auditor(const AuditOptions& options, std::vector<DisclosedList> disclosed,
          std::FILE* odds, Output& out, Output& err)
      : options_(options),
        disclosed_(std::move(disclosed)),
        odds_(odds),
        out_(out),
        err_(err) {
    std::uint64_t total = 0;
    for (const std::string& name : options.Ledgers) {
      total += ledgerFileSize(name);
    }
    progress_.emplace(&err, total);
    const unsigned threads = std::max(1u, hardwareThreads());
    for (unsigned t = 0; t < threads; ++t) {
      checkers_.push_back(std::make_unique<CheckingThread>(options.HashOf));
    }
    // Without a thread, its work runs on this one.
    try {
      reader_.emplace();
      writer_.emplace();
      for (unsigned t = 1; t < threads; ++t) {
        helpers_.push_back(std::make_unique<Worker>());
      }
    } catch (const std::system_error&) {
      // The threads started do the work.
    }
  }

  // Audits every ledger in turn; returns the exit status.
  int Run() {
    int status = kAuditClean;
    for (std::uint32_t file = 0; file < options_.Ledgers.size(); ++file) {
      Status read = readLedger(file);
      if (!read) {
        out_.Flush();
        progress_->Clear();
        err_ << kProgram << ": " << read.error().Message << '\n';
        status = kAuditFailed;
        break;
      }
    }
    if (status == kAuditClean && !finishLists()) status = kAuditFailed;
    out_.Flush();
    progress_->Clear();
    if (!options_.Quiet) printSummary();
    const std::uint64_t listFindings =
        counts_[size(FindingKind::kOddsDeviation)] +
        counts_[size(FindingKind::kDisclosureMismatch)];
    if (status == kAuditClean &&
        (counts_[size(FindingKind::kOk)] != records_ || listFindings != 0)) {
      status = kAuditFindings;
    }
    return status;
  }

 private:
  using Status = Result<std::monostate>;

  static std::size_t size(FindingKind kind) {
    return static_cast<std::size_t>(kind);
  }

  Status readLedger(std::uint32_t file);
  // A checking thread's checker, and the vector that its next chunk's
  // lines go to: the last one it wrote, whose memory is in its cache.
  struct CheckingThread {
    explicit CheckingThread(SeedHashOf hashOf) : Checker(hashOf) {}
    LineChecker Checker;
    std::vector<CheckedLine> Free;
  };

  // Checks the lines of `text` on every thread and compares them with the
  // records before them, in order, writing their findings; what waits for
  // an issue's table is written by finishBatch. Returns the number of line
  // breaks in `text`.
  std::uint64_t checkBatch(std::uint32_t file, std::string_view text,
                           std::uint64_t firstLine);
  // The comparisons in line order of a batch so far: the number of the
  // next chunk's first line, and the chunks written.
  struct BatchOrder {
    std::uint64_t NextLine;
    std::size_t Written = 0;
  };
  // Numbers the lines of chunk `k` of `chunks`, the next in line order, and
  // compares them with the records before them; writes the chunk's findings
  // and returns true, unless a record waits for its issue's table.
  bool admitChunk(std::uint32_t file, std::vector<Chunk>& chunks, std::size_t k,
                  BatchOrder* order);
  // Builds the tables that records of the batch wait for and writes the
  // findings of chunks [from, end).
  void finishBatch(std::uint32_t file, std::vector<Chunk>& chunks,
                   std::size_t from);
  void writeChunk(std::uint32_t file, const Chunk& chunk);
  // Waits for the end of the batch being written, if any.
  void finishWriting() { ordered_.Wait(); }
  void writeFindings(std::string_view name, const CheckedLine& line);
  // Writes the odds file and the findings of the weight lists, and reports
  // the disclosed lists that no ledger has; false when the odds file cannot
  // be written (after saying so).
  bool finishLists();
  void writeListFindings(const UnlimitedTally& tally, const OddsReport& report,
                         std::vector<bool>* matched);
  void printSummary();
  // The ichiban pools' sizes and claimed slots: in total, and for the first
  // kListedIssues issues one by one.
  void printCoverage();

  const AuditOptions& options_;
  std::vector<DisclosedList> disclosed_;
  std::FILE* odds_;
  Output& out_;
  Output& err_;
  std::optional<ProgressLine> progress_;
  std::vector<std::unique_ptr<CheckingThread>> checkers_;
  LedgerBook book_{options_.TableBudget};
  // The chunks of the batch being written and of the one being checked.
  std::array<std::vector<Chunk>, 2> batches_;
  std::size_t nextBatch_ = 0;
  std::uint64_t checked_ = 0;  // records checked so far, for the progress
  std::string findings_;
  std::uint64_t records_ = 0;
  std::uint64_t commitments_ = 0;
  std::uint64_t bytesDone_ = 0;  // of the ledgers finished
  std::array<std::uint64_t, kFindingKinds> counts_{};
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
  // The threads that read the next batch, check lines beside this one, and
  // finish a batch whose records wait for tables.
  std::optional<Worker> reader_;
  std::optional<Worker> writer_;
  std::vector<std::unique_ptr<Worker>> helpers_;
  // The end of the last batch (finishBatch), running on writer_ while the
  // next batch is read and checked. Last, so that it is waited for before
  // what it uses goes.
  Worker::Job ordered_;
};

Auditor::Status Auditor::readLedger(std::uint32_t file) {
  const std::string& name = options_.Ledgers[file];
  Result<std::unique_ptr<LedgerInput>> opened = LedgerInput::Open(name);
  if (!opened) return opened.error();
  LedgerInput& input = *opened.value();
  // Data[0, Used) holds what was read and not yet checked: whole lines and
  // the start of the next one. While one buffer's batch is checked, the
  // next buffer is filled.
  struct Buffer {
    std::unique_ptr<char[]> Data{new char[kBufferBytes]};
    std::size_t Used = 0;
    bool HaveBreak = false;  // holds a whole line
  };
  Buffer current, next;
  std::uint64_t line = 1;  // the number of the first line in `current`
  bool skipping = false;   // inside a line over the limit
  std::optional<Error> failure;
  bool end = false;
  // Reads until `buffer` holds a batch and a whole line, is full, or the
  // ledger ends.
  auto fill = [&](Buffer& buffer) {
    while (!end && buffer.Used < kBufferBytes &&
           (buffer.Used < kBatchBytes || !buffer.HaveBreak)) {
      char* const at = buffer.Data.get() + buffer.Used;
      const std::size_t room = std::min(kReadBytes, kBufferBytes - buffer.Used);
      Result<std::size_t> got = input.Read({at, room});
      if (!got) failure = got.error();
      if (!got || got.value() == 0) {
        end = true;
        break;
      }
      std::string_view fresh(at, got.value());
      if (skipping) {
        // Nothing is kept while skipping: the rest of the line goes.
        const std::size_t lineEnd = fresh.find('\n');
        if (lineEnd == std::string_view::npos) continue;
        skipping = false;
        ++line;
        fresh.remove_prefix(lineEnd + 1);
        std::memmove(at, fresh.data(), fresh.size());
      }
      if (fresh.find('\n') != std::string_view::npos) buffer.HaveBreak = true;
      buffer.Used += fresh.size();
    }
  };
  fill(current);
  for (;;) {
    std::string_view text(current.Data.get(), current.Used);
    std::size_t take = text.size();
    if (!end || failure) {
      const std::size_t lastBreak = text.rfind('\n');
      take = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    }
    if (take == 0 && !end && current.Used > kMaxReceiptBytes) {
      // One line longer than any receipt: reported, then passed over.
      CheckedLine tooLong;
      tooLong.Line = line;
      tooLong.Invalid =
          std::make_unique<const std::string>(lineTooLongMessage());
      finishWriting();
      ++records_;
      writeFindings(name, tooLong);
      current.Used = 0;
      skipping = true;
      fill(current);
      continue;
    }
    // The start of the next line moves to the other buffer, which is filled
    // on another thread while this batch is checked.
    const bool more = !end;
    next.Used = current.Used - take;
    next.HaveBreak = false;
    std::memcpy(next.Data.get(), current.Data.get() + take, next.Used);
    Worker::Job reading;
    if (more && reader_) reading = reader_->Start([&] { fill(next); });
    if (take > 0) line += checkBatch(file, text.substr(0, take), line);
    if (more && !reader_) fill(next);
    reading.Wait();
    std::swap(current, next);
    progress_->Update(checked_, bytesDone_ + input.Consumed(),
                      book_.TablesBuilt());
    if (!more) break;
  }
  finishWriting();
  bytesDone_ += input.Consumed();
  if (failure) return *failure;
  return std::monostate{};
}

std::uint64_t Auditor::checkBatch(std::uint32_t file, std::string_view text,
                                  std::uint64_t firstLine) {
  // Cut into chunks of whole lines; each is numbered from 1 by the thread
  // that checks it, and renumbered once the chunks before it are counted.
  // The chunks of the batch before last are written by now: their vectors
  // are reused, so that their memory is not given back and faulted in anew.
  for (const std::unique_ptr<CheckingThread>& thread : checkers_) {
    thread->Checker.StartBatch();
  }
  std::vector<Chunk>& chunks = batches_[nextBatch_];
  nextBatch_ ^= 1;
  std::size_t used = 0;
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > kChunkBytes) {
      const std::size_t lineEnd = text.find('\n', kChunkBytes);
      cut = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    }
    Chunk& chunk = used < chunks.size() ? chunks[used] : chunks.emplace_back();
    ++used;
    chunk.Text = text.substr(0, cut);
    text.remove_prefix(cut);
  }
  chunks.resize(used);
  // A thread compares each chunk it checked with the records before it,
  // and writes its findings, in turn: once the chunks before it are done,
  // and for the first chunk the batch before. So the lines never leave the
  // thread's cache, and once written, their vector takes its next chunk.
  std::atomic<std::size_t> next{0};
  TurnOrder turns;
  BatchOrder order{firstLine};
  auto work = [&](CheckingThread* thread) {
    try {
      for (std::size_t k; (k = next.fetch_add(1)) < chunks.size();) {
        std::vector<CheckedLine>& lines = chunks[k].Lines;
        lines.swap(thread->Free);
        lines.clear();
        chunks[k].Breaks =
            thread->Checker.CheckChunk(chunks[k].Text, 1, &lines);
        if (!turns.Await(k)) return;  // another thread failed
        if (k == 0) finishWriting();
        checked_ += lines.size();
        if (admitChunk(file, chunks, k, &order)) lines.swap(thread->Free);
        turns.Pass();
      }
    } catch (...) {
      turns.Abandon();
      throw;
    }
  };
  {
    std::vector<Worker::Job> helping;
    for (std::size_t t = 0; t < helpers_.size() && t + 1 < chunks.size(); ++t) {
      CheckingThread* thread = checkers_[t + 1].get();
      helping.push_back(helpers_[t]->Start([&work, thread] { work(thread); }));
    }
    work(checkers_[0].get());
    for (Worker::Job& job : helping) job.Wait();
  }

  std::uint64_t breaks = 0;
  for (const Chunk& chunk : chunks) breaks += chunk.Breaks;
  if (order.Written < chunks.size()) {
    // The tables are built, and the rest written, while the next batch is
    // read and checked.
    auto rest = [this, file, &chunks, from = order.Written] {
      finishBatch(file, chunks, from);
    };
    if (writer_) {
      ordered_ = writer_->Start(rest);
    } else {
      rest();
    }
  }
  return breaks;
}

bool Auditor::admitChunk(std::uint32_t file, std::vector<Chunk>& chunks,
                         std::size_t k, BatchOrder* order) {
  Chunk& chunk = chunks[k];
  for (CheckedLine& checked : chunk.Lines) checked.Line += order->NextLine - 1;
  order->NextLine += chunk.Breaks;
  book_.Admit(file, chunk.Lines);
  // Once a record waits for its issue's table, the chunks from there on
  // wait for finishBatch.
  if (order->Written == k && !book_.Unresolved()) {
    writeChunk(file, chunk);
    ++order->Written;
    return true;
  }
  return false;
}

void Auditor::finishBatch(std::uint32_t file, std::vector<Chunk>& chunks,
                          std::size_t from) {
  book_.Resolve();
  for (std::size_t k = from; k < chunks.size(); ++k) {
    writeChunk(file, chunks[k]);
  }
}

void Auditor::writeChunk(std::uint32_t file, const Chunk& chunk) {
  const std::string& name = options_.Ledgers[file];
  for (const CheckedLine& checked : chunk.Lines) {
    ++records_;
    writeFindings(name, checked);
  }
}

void Auditor::writeFindings(std::string_view name, const CheckedLine& line) {
  findings_.clear();
  auto finding = [&](FindingKind kind) {
    ++counts_[size(kind)];
    return FindingWriter(&findings_, name, line.Line, kind);
  };
  if (line.Invalid) {
    finding(FindingKind::kInvalid).Text("message", *line.Invalid).Finish();
    out_ << findings_;
    return;
  }
  if (line.CommitmentChecked) ++commitments_;
  if (line.Claimed && *line.Claimed != line.Expected) {
    finding(FindingKind::kMismatch)
        .Integer("issue_id", line.IssueID)
        .Integer("expected", line.Expected)
        .Integer("claimed", *line.Claimed)
        .Finish();
  }
  if (line.BadSeedHash) {
    finding(FindingKind::kCommitment)
        .Integer("issue_id", line.IssueID)
        .Text("seed_hash", line.BadSeedHash->Given)
        .Text("computed", line.BadSeedHash->Computed)
        .Finish();
  }
  auto placed = [&](FindingKind kind, RecordPlace first) {
    return finding(kind)
        .Integer("issue_id", line.IssueID)
        .Text("first_file", options_.Ledgers[first.File])
        .Unsigned("first_line", first.Line);
  };
  if (line.DuplicateOf) {
    finding(FindingKind::kDuplicateSlot)
        .Integer("issue_id", line.IssueID)
        .Unsigned("slot_index", line.Slot + 1)
        .Text("first_file", options_.Ledgers[line.DuplicateOf->File])
        .Unsigned("first_line", line.DuplicateOf->Line)
        .Finish();
  }
  if (line.ConflictsWith) {
    placed(FindingKind::kConflictingIssue, *line.ConflictsWith).Finish();
  }
  if (line.RepeatOf)
    placed(FindingKind::kRepeatedDraw, *line.RepeatOf).Finish();
  if (findings_.empty()) {
    ++counts_[size(FindingKind::kOk)];
    if (options_.All) {
      FindingWriter(&findings_, name, line.Line, FindingKind::kOk)
          .Integer("issue_id", line.IssueID)
          .Integer("reward_id", line.Expected)
          .Finish();
    }
  }
  if (!findings_.empty()) out_ << findings_;
}

bool Auditor::finishLists() {
  std::vector<bool> matched(disclosed_.size());
  std::string text;
  bool written = true;
  for (const UnlimitedTally& tally : book_.UnlimitedLists()) {
    Result<OddsReport> report =
        buildOddsReport(tally.List->Items, tally.Observed);
    if (!report) continue;  // no valid record has such a list
    writeListFindings(tally, report.value(), &matched);
    if (odds_ == nullptr) continue;
    appendOddsLine(tally.List->Text, options_.Ledgers[tally.First.File],
                   tally.First.Line, report.value(), &text);
    if (text.size() >= kReadBytes) {
      written = written &&
                std::fwrite(text.data(), 1, text.size(), odds_) == text.size();
      text.clear();
    }
  }
  if (odds_ != nullptr) {
    written = written &&
              std::fwrite(text.data(), 1, text.size(), odds_) == text.size();
    written = std::fflush(odds_) == 0 && written;
    if (!written) {
      out_.Flush();
      progress_->Clear();
      err_ << kProgram << ": write " << InputText{options_.OddsPath} << ": "
           << systemCause(errno) << '\n';
    }
  }
  for (std::size_t k = 0; k < disclosed_.size(); ++k) {
    if (matched[k]) continue;
    progress_->Clear();
    err_ << kProgram << ": disclosed list "
         << static_cast<std::int64_t>(disclosed_[k].Position) << " ("
         << InputText{quoteValue(disclosed_[k].WeightsText)}
         << ") is in no ledger\n";
  }
  return written;
}

void Auditor::writeListFindings(const UnlimitedTally& tally,
                                const OddsReport& report,
                                std::vector<bool>* matched) {
  const std::string& name = options_.Ledgers[tally.First.File];
  findings_.clear();
  const std::optional<ChiSquareTest>& test = report.Fairness;
  if (test && test->P < options_.Alpha) {
    ++counts_[size(FindingKind::kOddsDeviation)];
    FindingWriter(&findings_, name, tally.First.Line,
                  FindingKind::kOddsDeviation)
        .Text("weights", tally.List->Text)
        .Unsigned("draws", report.Draws)
        .Raw("chi2", formatJsonDouble(test->Chi2))
        .Integer("df", test->DegreesOfFreedom)
        .Raw("p", formatJsonDouble(test->P))
        .Finish();
  }
  for (std::size_t k = 0; k < disclosed_.size(); ++k) {
    const DisclosedList& disclosed = disclosed_[k];
    if (disclosed.Rewards != tally.List->Items) continue;
    (*matched)[k] = true;
    for (const RateMismatch& mismatch : compareDisclosedRates(
             disclosed, report.Odds, options_.RateTolerance)) {
      ++counts_[size(FindingKind::kDisclosureMismatch)];
      FindingWriter(&findings_, name, tally.First.Line,
                    FindingKind::kDisclosureMismatch)
          .Text("weights", tally.List->Text)
          .Integer("id", mismatch.ID)
          .Raw("disclosed", mismatch.Disclosed ? *mismatch.Disclosed : "null")
          .Raw("exact", mismatch.Exact)
          .Finish();
    }
  }
  out_ << findings_;
}

void Auditor::printSummary() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
          .count();
  auto count = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
  const std::size_t ledgers = options_.Ledgers.size();
  err_ << kProgram << ": " << count(records_) << " records in "
       << count(ledgers) << (ledgers == 1 ? " ledger" : " ledgers");
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    err_ << (k == 0 ? ": " : ", ") << count(counts_[k]) << ' '
         << findingName(static_cast<FindingKind>(k));
  }
  err_ << '\n'
       << kProgram << ": " << count(book_.IchibanIssues())
       << " ichiban issues, " << count(book_.UnlimitedDraws())
       << " unlimited draws, " << count(commitments_)
       << " commitments checked\n";
  printCoverage();
  char timing[128];
  std::snprintf(timing, sizeof timing, "%.3f s, %.0f records/s", seconds,
                seconds > 0 ? records_ / seconds : 0.0);
  err_ << kProgram << ": " << timing << '\n';
  err_.Flush();
}

void Auditor::printCoverage() {
  const std::vector<IssueCoverage> issues = book_.Coverage();
  if (issues.empty()) return;
  std::uint64_t slots = 0, claimed = 0;
  for (const IssueCoverage& issue : issues) {
    slots += issue.PoolSize;
    claimed += issue.ClaimedSlots;
  }
  err_ << kProgram << ": ichiban pools: " << std::to_string(slots) << " slots, "
       << std::to_string(claimed) << " claimed\n";
  for (std::size_t k = 0; k < issues.size() && k < kListedIssues; ++k) {
    err_ << kProgram << ": issue " << issues[k].IssueID << ": "
         << std::to_string(issues[k].ClaimedSlots) << " of "
         << std::to_string(issues[k].PoolSize) << " slots claimed\n";
  }
  if (issues.size() > kListedIssues) {
    err_ << kProgram << ": " << std::to_string(issues.size() - kListedIssues)
         << " more ichiban issues\n";
  }
}

// Reads the disclosed rates of `options`, if any (none without a path).
// Fails with "open PATH: ...", "read PATH: ..." or "disclosed rates PATH:
// ..." when they cannot be read.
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

}  // namespace

int runAudit(std::span<const std::string> args, Output& out, Output& err) {
  AuditOptions options;
  OptionSet optionSet = auditOptionSet();
  Result<ParseOutcome> parsed = parseOptions(args, optionSet, &options);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) {
    // Help ends with 0, a fault with kAuditFailed (2).
    return finishWithoutRun(optionSet, parsed, err);
  }
  Result<std::vector<DisclosedList>> disclosed = readDisclosure(options);
  if (!disclosed) {
    err << kProgram << ": " << InputText{disclosed.error().Message} << '\n';
    return kAuditFailed;
  }
  std::FILE* odds = nullptr;
  if (!options.OddsPath.empty()) {
    odds = std::fopen(options.OddsPath.c_str(), "wb");
    if (odds == nullptr) {
      err << kProgram << ": open " << InputText{options.OddsPath} << ": "
          << systemCause(errno) << '\n';
      return kAuditFailed;
    }
  }
  int status;
  {
    Auditor auditor(options, std::move(disclosed).value(), odds, out, err);
    status = auditor.Run();
  }
  if (odds != nullptr && std::fclose(odds) != 0 && status != kAuditFailed) {
    err << kProgram << ": write " << InputText{options.OddsPath} << ": "
        << systemCause(errno) << '\n';
    status = kAuditFailed;
  }
  return status;
}

}  // namespace lottery_verifier

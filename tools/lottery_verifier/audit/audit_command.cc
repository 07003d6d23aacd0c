#include "tools/lottery_verifier/audit/audit_command.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/lottery_verifier/audit/findings.h"
#include "tools/lottery_verifier/audit/ledger_book.h"
#include "tools/lottery_verifier/audit/ledger_input.h"
#include "tools/lottery_verifier/audit/line_check.h"
#include "tools/lottery_verifier/audit/progress_line.h"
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

struct AuditOptions {
  bool All = false;
  bool Quiet = false;
  SeedHashOf HashOf = SeedHashOf::kText;
  std::vector<std::string> Ledgers;
};

// Parses the options and the ledger names; returns the exit status when
// the run ends here (a fault, or -h).
std::optional<int> parseOptions(std::span<const std::string> args, Output& err,
                                AuditOptions* options) {
  OptionSet set(std::string(kProgram),
                {{"all", OptionType::kFlag,
                  "Also write an ok finding for each record with none"},
                 {"quiet", OptionType::kFlag, "Leave out the summary"},
                 {"seed-hash-of", OptionType::kText,
                  "What seed_hash commits to: text (the seed as written, "
                  "default) or bytes (the decoded seed)"}});
  Result<ParseOutcome> parsed = set.Parse(args);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) {
    return finishWithoutRun(set, parsed, err);
  }
  options->All = set.Flag("all");
  options->Quiet = set.Flag("quiet");
  const std::string& hashOf = set.Text("seed-hash-of");
  if (hashOf == "bytes") {
    options->HashOf = SeedHashOf::kBytes;
  } else if (hashOf != "" && hashOf != "text") {
    err << "invalid value " << quoteValue(hashOf)
        << " for flag -seed-hash-of: must be text or bytes\n";
    set.PrintListing(err);
    return kAuditFailed;
  }
  options->Ledgers.assign(args.begin() + set.Consumed(), args.end());
  if (options->Ledgers.empty()) {
    err << "no ledger given: name one or more files, or - for standard "
           "input\n";
    set.PrintListing(err);
    return kAuditFailed;
  }
  if (options->Ledgers.size() > kMaxLedgers) {
    err << "too many ledgers: at most " << std::int64_t{kMaxLedgers} << '\n';
    return kAuditFailed;
  }
  return std::nullopt;
}

// A piece of a batch: whole lines, and the number of line breaks in them.
struct Chunk {
  std::string_view Text;
  std::uint64_t Breaks = 0;
  std::vector<CheckedLine> Lines;
};

class Auditor {
 public:
  Auditor(const AuditOptions& options, Output& out, Output& err)
      : options_(options), out_(out), err_(err) {
    std::uint64_t total = 0;
    for (const std::string& name : options.Ledgers) {
      total += ledgerFileSize(name);
    }
    progress_.emplace(&err, total);
    const unsigned threads = std::max(1u, hardwareThreads());
    for (unsigned t = 0; t < threads; ++t) {
      checkers_.push_back(std::make_unique<LineChecker>(options.HashOf));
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
    out_.Flush();
    progress_->Clear();
    if (!options_.Quiet) printSummary();
    if (status == kAuditClean && counts_[size(FindingKind::kOk)] != records_) {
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
  // Checks the lines of `text` on every thread, then starts their
  // comparisons and findings (writeBatch) once those of the batch before
  // are done; returns the number of line breaks in `text`.
  std::uint64_t checkBatch(std::uint32_t file, std::string_view text,
                           std::uint64_t firstLine);
  // Compares the checked lines with the records before them, in order, and
  // writes their findings.
  void writeBatch(std::uint32_t file, std::uint64_t firstLine,
                  std::vector<Chunk>& chunks);
  // Waits for the batch being written, if any.
  void finishWriting() {
    if (ordered_.joinable()) ordered_.join();
  }
  void writeFindings(std::string_view name, const CheckedLine& line);
  void printSummary();

  const AuditOptions& options_;
  Output& out_;
  Output& err_;
  std::optional<ProgressLine> progress_;
  std::vector<std::unique_ptr<LineChecker>> checkers_;
  LedgerBook book_;
  // The comparisons and findings of the last checked batch, running while
  // the next batch is read and checked.
  std::thread ordered_;
  std::uint64_t checked_ = 0;  // records checked so far, for the progress
  std::string findings_;
  std::uint64_t records_ = 0;
  std::uint64_t commitments_ = 0;
  std::uint64_t bytesDone_ = 0;  // of the ledgers finished
  std::array<std::uint64_t, kFindingKinds> counts_{};
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

Auditor::Status Auditor::readLedger(std::uint32_t file) {
  const std::string& name = options_.Ledgers[file];
  Result<std::unique_ptr<LedgerInput>> opened = LedgerInput::Open(name);
  if (!opened) return opened.error();
  LedgerInput& input = *opened.value();
  // buffer[0, used) holds what was read and not yet checked: whole lines
  // and the start of the next one.
  std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  std::size_t used = 0;
  std::uint64_t line = 1;  // the number of the first line in the buffer
  bool skipping = false;   // inside a line over the limit
  std::optional<Error> failure;
  bool end = false;
  bool haveBreak = false;  // the buffer holds a whole line
  while (!end) {
    while (!end && used < kBufferBytes && (used < kBatchBytes || !haveBreak)) {
      const std::size_t room = std::min(kReadBytes, kBufferBytes - used);
      Result<std::size_t> got = input.Read({buffer.get() + used, room});
      if (!got) failure = got.error();
      if (!got || got.value() == 0) {
        end = true;
        break;
      }
      std::string_view fresh(buffer.get() + used, got.value());
      if (skipping) {
        const std::size_t lineEnd = fresh.find('\n');
        if (lineEnd == std::string_view::npos) continue;
        skipping = false;
        ++line;
        fresh.remove_prefix(lineEnd + 1);
        std::memmove(buffer.get(), fresh.data(), fresh.size());
      }
      if (fresh.find('\n') != std::string_view::npos) haveBreak = true;
      used += fresh.size();
    }
    std::string_view text(buffer.get(), used);
    std::size_t take = text.size();
    if (!end || failure) {
      const std::size_t lastBreak = text.rfind('\n');
      take = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    }
    if (take == 0 && !end && used > kMaxReceiptBytes) {
      // One line longer than any receipt: reported, then passed over.
      CheckedLine tooLong;
      tooLong.Line = line;
      tooLong.Invalid = lineTooLongMessage();
      finishWriting();
      ++records_;
      writeFindings(name, tooLong);
      used = 0;
      skipping = true;
      continue;
    }
    if (take > 0) {
      line += checkBatch(file, text.substr(0, take), line);
      std::memmove(buffer.get(), buffer.get() + take, used - take);
      used -= take;
      haveBreak = false;
    }
    progress_->Update(checked_, bytesDone_ + input.Consumed());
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
  std::vector<Chunk> chunks;
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > kChunkBytes) {
      const std::size_t lineEnd = text.find('\n', kChunkBytes);
      cut = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    }
    Chunk& chunk = chunks.emplace_back();
    chunk.Text = text.substr(0, cut);
    chunk.Lines.reserve(cut / 256);
    text.remove_prefix(cut);
  }
  std::atomic<std::size_t> next{0};
  auto work = [&](LineChecker* checker) {
    for (std::size_t k; (k = next.fetch_add(1)) < chunks.size();) {
      chunks[k].Breaks =
          checker->CheckChunk(chunks[k].Text, 1, &chunks[k].Lines);
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < checkers_.size() && t < chunks.size(); ++t) {
    try {
      helpers.emplace_back(work, checkers_[t].get());
    } catch (const std::system_error&) {
      break;  // the threads running do the work
    }
  }
  work(checkers_[0].get());
  for (std::thread& helper : helpers) helper.join();

  std::uint64_t breaks = 0;
  for (const Chunk& chunk : chunks) {
    breaks += chunk.Breaks;
    checked_ += chunk.Lines.size();
  }
  finishWriting();
  auto batch = std::make_shared<std::vector<Chunk>>(std::move(chunks));
  try {
    ordered_ = std::thread([this, file, firstLine, batch] {
      writeBatch(file, firstLine, *batch);
    });
  } catch (const std::system_error&) {
    writeBatch(file, firstLine, *batch);  // on this thread instead
  }
  return breaks;
}

void Auditor::writeBatch(std::uint32_t file, std::uint64_t firstLine,
                         std::vector<Chunk>& chunks) {
  std::uint64_t line = firstLine;
  for (Chunk& chunk : chunks) {
    for (CheckedLine& checked : chunk.Lines) checked.Line += line - 1;
    line += chunk.Breaks;
    book_.Admit(file, chunk.Lines);
  }
  book_.Resolve();
  const std::string& name = options_.Ledgers[file];
  for (const Chunk& chunk : chunks) {
    for (const CheckedLine& checked : chunk.Lines) {
      ++records_;
      writeFindings(name, checked);
    }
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
        .Text("seed_hash", *line.BadSeedHash)
        .Text("computed", line.ComputedHash)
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
  char timing[128];
  std::snprintf(timing, sizeof timing, "%.3f s, %.0f records/s", seconds,
                seconds > 0 ? records_ / seconds : 0.0);
  err_ << kProgram << ": " << timing << '\n';
  err_.Flush();
}

}  // namespace

int runAudit(std::span<const std::string> args, Output& out, Output& err) {
  AuditOptions options;
  if (std::optional<int> status = parseOptions(args, err, &options)) {
    return *status;
  }
  Auditor auditor(options, out, err);
  return auditor.Run();
}

}  // namespace lottery_verifier

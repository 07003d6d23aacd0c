#include "tools/lottery_verifier/audit/parts/part_audit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/input/ledger_input.h"
#include "tools/lottery_verifier/audit/ledger/ledger_book.h"
#include "tools/lottery_verifier/audit/report/chart_lines.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/run/batch_checker.h"
#include "tools/lottery_verifier/audit/screens/screen_book.h"
#include "tools/lottery_verifier/base/byte_codec.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {
namespace {

const Error kDamaged{"the parts of the audit do not fit together"};

double steadySeconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- Books ----------------------------------------------------------------

// What a run of parts sums up: its counts first, so that they can be read
// alone.
struct PartBook {
  AuditReport::Counts Counts;
  std::uint64_t UnlimitedDraws = 0;
  std::vector<UnlimitedTally> Tallies;
  ScreenBook Screens;
  // The issues whose tables were built, with where they hold the top
  // prizes; each issue once.
  std::vector<std::pair<std::int64_t, PositionBins>> Positions;
};

void encodeCounts(const AuditReport::Counts& counts, std::uint64_t draws,
                  ByteWriter& out) {
  out.U64(counts.Records);
  out.U64(counts.Commitments);
  for (std::uint64_t n : counts.Kinds) out.U64(n);
  out.U64(draws);
}

void decodeCounts(ByteReader& in, PartBook* book) {
  book->Counts.Records = in.U64();
  book->Counts.Commitments = in.U64();
  for (std::uint64_t& n : book->Counts.Kinds) n = in.U64();
  book->UnlimitedDraws = in.U64();
}

void encodeBook(const AuditReport::Counts& counts, std::uint64_t draws,
                const std::vector<UnlimitedTally>& tallies,
                const ScreenBook& screens,
                const std::vector<std::pair<std::int64_t, PositionBins>>& at,
                std::string* out) {
  ByteWriter write(out);
  encodeCounts(counts, draws, write);
  write.U64(tallies.size());
  for (const UnlimitedTally& tally : tallies) {
    write.Fixed(tally.Fingerprint);
    write.Bytes(*tally.Text);
    write.U64(packPlace(tally.First));
    write.U64(tally.Size);
    for (std::uint64_t n : tally.Observed()) write.U64(n);
  }
  screens.Encode(write);
  write.U64(at.size());
  for (const auto& [issueID, bins] : at) {
    write.I64(issueID);
    for (std::uint64_t n : bins) write.U64(n);
  }
}

// Decodes what a book holds before its screens (its counts and tallies).
void decodeHead(ByteReader& in, PartBook* book) {
  decodeCounts(in, book);
  for (std::uint64_t k = in.Count(40); in.Ok() && k > 0; --k) {
    UnlimitedTally tally;
    tally.Fingerprint = in.Fixed<sizeof(Digest)>();
    tally.Text = std::make_shared<const std::string>(in.Bytes());
    const std::uint64_t first = in.U64();
    tally.Size = in.Count(8);
    if (!in.Ok() || first == 0) {
      in.fail();
      break;
    }
    tally.First = unpackPlace(first);
    tally.Counts =
        allocateZeroed<std::uint64_t>(std::max<std::size_t>(tally.Size, 1));
    for (std::size_t e = 0; e < tally.Size; ++e) tally.Counts[e] = in.U64();
    book->Tallies.push_back(std::move(tally));
  }
}

// Decodes what a book holds after its screens (the slot positions); fails
// unless the input ends there.
Status decodeTail(ByteReader& in, PartBook* book) {
  for (std::uint64_t k = in.Count(88); k > 0; --k) {
    const std::int64_t issueID = in.I64();
    PositionBins bins{};
    for (std::uint64_t& n : bins) n = in.U64();
    book->Positions.emplace_back(issueID, bins);
  }
  if (!in.Ok() || !in.AtEnd()) return kDamaged;
  return Status();
}

Result<PartBook> decodeBook(std::string_view bytes) {
  ByteReader in(bytes);
  PartBook book;
  decodeHead(in, &book);
  if (!in.Ok() || !book.Screens.Decode(in)) return kDamaged;
  if (Status tail = decodeTail(in, &book); !tail) return tail.error();
  return book;
}

std::string encodeBook(PartBook& book) {
  std::string out;
  encodeBook(book.Counts, book.UnlimitedDraws, book.Tallies, book.Screens,
             book.Positions, &out);
  return out;
}

// ---- Logs and preludes ----------------------------------------------------

void encodeSlots(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& s,
                 ByteWriter& out) {
  out.U64(s.size());
  for (const auto& [slot, first] : s) {
    out.U64(slot);
    out.U64(first);
  }
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> decodeSlots(
    ByteReader& in) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> slots;
  for (std::uint64_t k = in.Count(16); k > 0; --k) {
    const std::uint64_t slot = in.U64();
    const std::uint64_t first = in.U64();
    if (first == 0 || first > packPlace({kMaxLedgers - 1, kMaxLines})) {
      in.fail();
    }
    slots.emplace_back(slot, first);
  }
  return slots;
}

void encodeDraws(const std::vector<DrawLog>& draws, ByteWriter& out) {
  out.U64(draws.size());
  for (const DrawLog& draw : draws) {
    out.Fixed(draw.Draw);
    out.U64(draw.First);
  }
}

std::vector<DrawLog> decodeDraws(ByteReader& in) {
  std::vector<DrawLog> draws;
  for (std::uint64_t k = in.Count(24); in.Ok() && k > 0; --k) {
    DrawLog draw;
    draw.Draw = in.Fixed<sizeof(Digest)>();
    draw.First = in.U64();
    if (draw.First == 0) in.fail();
    draws.push_back(draw);
  }
  return draws;
}

// The members that an issue's log and prelude begin with.
void encodeIssueHead(std::int64_t issueID, std::uint64_t first,
                     const std::string& key, const std::string& rewards,
                     ByteWriter& out) {
  out.I64(issueID);
  out.U64(first);
  out.Bytes(key);
  out.Bytes(rewards);
}

template <typename Issue>
void decodeIssueHead(ByteReader& in, Issue* issue) {
  issue->IssueID = in.I64();
  issue->First = in.U64();
  issue->Key = std::string(in.Bytes());
  issue->RewardsText = std::string(in.Bytes());
  if (issue->First == 0 || issue->Key.size() < sizeof(Digest)) in.fail();
}

// One bucket of a part's logs.
struct PartLogs {
  std::vector<IssueLog> Issues;
  std::vector<DrawLog> Draws;
};

std::string encodeLogs(const PartLogs& logs) {
  std::string bytes;
  ByteWriter out(&bytes);
  out.U64(logs.Issues.size());
  for (const IssueLog& issue : logs.Issues) {
    encodeIssueHead(issue.IssueID, issue.First, issue.Key, issue.RewardsText,
                    out);
    out.U64(issue.PoolSize);
    out.U64(issue.Claims);
    out.U64(issue.Others.size());
    for (const auto& [key, claims] : issue.Others) {
      out.Bytes(key);
      out.U64(claims);
    }
    encodeSlots(issue.Slots, out);
  }
  encodeDraws(logs.Draws, out);
  return bytes;
}

Result<PartLogs> decodeLogs(std::string_view bytes) {
  ByteReader in(bytes);
  PartLogs logs;
  for (std::uint64_t k = in.Count(64); in.Ok() && k > 0; --k) {
    IssueLog issue;
    decodeIssueHead(in, &issue);
    issue.PoolSize = in.U64();
    issue.Claims = in.U64();
    for (std::uint64_t o = in.Count(16); o > 0; --o) {
      std::string key(in.Bytes());
      issue.Others.emplace_back(std::move(key), in.U64());
    }
    issue.Slots = decodeSlots(in);
    logs.Issues.push_back(std::move(issue));
  }
  logs.Draws = decodeDraws(in);
  if (!in.Ok() || !in.AtEnd()) return kDamaged;
  return logs;
}

// What one bucket tells one part.
struct Prelude {
  std::vector<IssuePrelude> Issues;
  std::vector<DrawLog> Draws;

  bool Empty() const { return Issues.empty() && Draws.empty(); }
};

std::string encodePrelude(const Prelude& prelude) {
  std::string bytes;
  ByteWriter out(&bytes);
  out.U64(prelude.Issues.size());
  for (const IssuePrelude& issue : prelude.Issues) {
    encodeIssueHead(issue.IssueID, issue.First, issue.Key, issue.RewardsText,
                    out);
    out.U64(issue.Claims);
    encodeSlots(issue.Slots, out);
  }
  encodeDraws(prelude.Draws, out);
  return bytes;
}

Result<Prelude> decodePrelude(std::string_view bytes) {
  ByteReader in(bytes);
  Prelude prelude;
  for (std::uint64_t k = in.Count(56); in.Ok() && k > 0; --k) {
    IssuePrelude issue;
    decodeIssueHead(in, &issue);
    issue.Claims = in.U64();
    issue.Slots = decodeSlots(in);
    prelude.Issues.push_back(std::move(issue));
  }
  prelude.Draws = decodeDraws(in);
  if (!in.Ok() || !in.AtEnd()) return kDamaged;
  return prelude;
}

std::size_t drawBucket(const Digest& draw, std::size_t buckets) {
  std::uint64_t bits;
  std::memcpy(&bits, draw.data(), sizeof bits);
  return bits % buckets;
}

// The first 96 bits of a draw's digest name it, as in the ledger book.
constexpr std::size_t kDrawNameBytes = DrawSet::kNameBytes;

// ---- Resolving one issue --------------------------------------------------

// One part's log of an issue.
struct IssueTurn {
  std::size_t Part;
  const IssueLog* Log;
};

// Claims by records of `key` in a part's log of an issue.
std::uint64_t claimsOf(const IssueLog& log, const std::string& key) {
  std::uint64_t claims = log.Key == key ? log.Claims : 0;
  for (const auto& [other, count] : log.Others) {
    if (other == key) claims += count;
  }
  return claims;
}

// Resolves one issue over the parts that hold it: the preludes of the
// parts after its first, which of them must be audited again, and the
// issue's coverage.
void resolveIssue(const std::vector<IssueTurn>& turns, BucketOutcome* outcome,
                  std::vector<Prelude>* preludes, IssueCoverage* coverage) {
  const IssueLog& first = *turns[0].Log;
  const bool small = first.PoolSize <= kSmallPool;
  std::uint64_t before = 0;  // claims of the issue's key in earlier parts
  std::unordered_map<std::uint64_t, std::uint64_t> claimed;  // slot: first
  bool built = false;
  for (std::size_t t = 0; t < turns.size(); ++t) {
    const IssueLog& log = *turns[t].Log;
    const std::size_t part = turns[t].Part;
    const std::uint64_t own = claimsOf(log, first.Key);
    // A part's table is due from its own claims and those before it: once
    // a small pool is claimed, or a large one twice.
    const std::uint64_t known =
        t == 0 ? own : std::min<std::uint64_t>(before, 2) + own;
    const bool due = own > 0 && (small || known >= 2);
    if (t > 0) {
      IssuePrelude told{first.IssueID,
                        first.First,
                        first.Key,
                        first.RewardsText,
                        std::min<std::uint64_t>(before, 2),
                        {}};
      for (const auto& [slot, place] : log.Slots) {
        if (const auto at = claimed.find(slot); at != claimed.end()) {
          told.Slots.emplace_back(slot, at->second);
        }
      }
      // Alone, the part takes its own first record for the issue's: the
      // same unless another key, a conflict with that record or a slot
      // claimed before shows otherwise; and it counts only its own claims
      // toward the table, which only matters when no part builds it.
      const bool alone = log.Key == first.Key && log.Others.empty() &&
                         told.Slots.empty() &&
                         (small || own >= 2 || built || !due);
      if (!alone) outcome->Again[part] = true;
      (*preludes)[part].Issues.push_back(std::move(told));
    }
    built = built || due;
    before += own;
    for (const auto& [slot, place] : log.Slots)
      claimed.try_emplace(slot, place);
  }
  std::uint64_t inPool = 0;
  for (const auto& [slot, place] : claimed) {
    if (slot < first.PoolSize) ++inPool;
  }
  *coverage = {first.IssueID, first.PoolSize, inPool};
}

// Resolves the unlimited draws of a bucket: a draw first met in an earlier
// part is told to each later part that meets it, which is audited again.
void resolveDraws(const std::vector<PartLogs>& logs, BucketOutcome* outcome,
                  std::vector<Prelude>* preludes) {
  struct Met {
    const DrawLog* Draw;
    std::size_t Part;
  };
  std::vector<Met> met;
  for (std::size_t part = 0; part < logs.size(); ++part) {
    for (const DrawLog& draw : logs[part].Draws) met.push_back({&draw, part});
  }
  auto name = [](const Met& m) {
    return std::string_view(reinterpret_cast<const char*>(m.Draw->Draw.data()),
                            kDrawNameBytes);
  };
  std::sort(met.begin(), met.end(), [&](const Met& a, const Met& b) {
    const int order = name(a).compare(name(b));
    return order != 0 ? order < 0 : a.Draw->First < b.Draw->First;
  });
  for (std::size_t k = 1; k < met.size(); ++k) {
    std::size_t first = k - 1;
    while (k < met.size() && name(met[k]) == name(met[first])) {
      (*preludes)[met[k].Part].Draws.push_back(
          {met[first].Draw->Draw, met[first].Draw->First});
      outcome->Again[met[k].Part] = true;
      ++k;
    }
  }
}

void encodeCoverage(
    const std::vector<std::pair<std::uint64_t, IssueCoverage>>& issues,
    std::string* out) {
  ByteWriter write(out);
  write.U64(issues.size());
  for (const auto& [first, issue] : issues) {
    write.U64(first);
    write.I64(issue.IssueID);
    write.U64(issue.PoolSize);
    write.U64(issue.ClaimedSlots);
  }
}

}  // namespace

std::size_t issueBucket(std::int64_t issueID, std::size_t buckets) {
  // splitmix64's finisher, so that consecutive issues spread.
  std::uint64_t z = static_cast<std::uint64_t>(issueID) * 0x9e3779b97f4a7c15u;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return (z ^ (z >> 31)) % buckets;
}

Result<PartOutcome> auditPart(const AuditOptions& options,
                              const PartSource& source,
                              std::span<const std::string_view> preludes,
                              std::size_t buckets) {
  assert(source.FirstLine >= 1 && source.File < options.Ledgers.size());
  PartOutcome outcome;
  LedgerBook book(options.TableBudget);
  if (buckets > 0) book.KeepLogs();
  for (std::string_view bytes : preludes) {
    if (bytes.empty()) continue;  // nothing to tell
    Result<Prelude> prelude = decodePrelude(bytes);
    if (!prelude) return prelude.error();
    for (const IssuePrelude& issue : prelude.value().Issues) {
      book.Preload(issue);
    }
    for (const DrawLog& draw : prelude.value().Draws) book.Preload(draw);
  }
  ScreenBook screens(options.Windows,
                     screenNeeds(options.Screens, !options.ChartsPath.empty()));
  {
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
      outcome.Failure = opened.error().Message;
    }
    if (input != nullptr) {
      std::optional<Worker> reader;
      try {
        reader.emplace();
      } catch (const std::system_error&) {
        // The part is read on this thread.
      }
      BatchChecker checker(options.HashOf, &book, &report, &screens);
      Result<std::uint64_t> read = checkLedger(
          *input, source.File, source.FirstLine, reader ? &*reader : nullptr,
          checker, [](std::uint64_t) { return Status(); });
      if (read) {
        outcome.Lines = read.value();
      } else {
        outcome.Failure = read.error().Message;
      }
    }
    out.Flush();
    encodeBook(report.Counted(), book.UnlimitedDraws(), book.UnlimitedLists(),
               screens, book.TopPositions(), &outcome.Book);
  }
  if (buckets > 0) {
    std::vector<PartLogs> logs(buckets);
    for (IssueLog& issue : book.IssueLogs()) {
      logs[issueBucket(issue.IssueID, buckets)].Issues.push_back(
          std::move(issue));
    }
    for (const DrawLog& draw : book.DrawLogs()) {
      logs[drawBucket(draw.Draw, buckets)].Draws.push_back(draw);
    }
    for (const PartLogs& bucket : logs) {
      outcome.Logs.push_back(encodeLogs(bucket));
    }
  }
  return outcome;
}

Result<BucketOutcome> resolveBucket(std::span<const std::string_view> logs) {
  std::vector<PartLogs> parts;
  for (std::string_view bytes : logs) {
    Result<PartLogs> part = decodeLogs(bytes);
    if (!part) return part.error();
    parts.push_back(std::move(part).value());
  }
  BucketOutcome outcome;
  outcome.Again.assign(parts.size(), false);
  std::vector<Prelude> preludes(parts.size());
  // Each issue's logs in part order; the issues in the order of their
  // first records.
  std::map<std::int64_t, std::vector<IssueTurn>> turns;
  for (std::size_t part = 0; part < parts.size(); ++part) {
    for (const IssueLog& issue : parts[part].Issues) {
      turns[issue.IssueID].push_back({part, &issue});
    }
  }
  std::vector<std::pair<std::uint64_t, IssueCoverage>> coverage;
  for (const auto& [issueID, issueTurns] : turns) {
    IssueCoverage covered;
    resolveIssue(issueTurns, &outcome, &preludes, &covered);
    coverage.emplace_back(issueTurns[0].Log->First, covered);
  }
  resolveDraws(parts, &outcome, &preludes);
  for (const Prelude& prelude : preludes) {
    outcome.Preludes.push_back(prelude.Empty() ? std::string()
                                               : encodePrelude(prelude));
  }
  encodeCoverage(coverage, &outcome.Coverage);
  return outcome;
}

Result<std::string> mergeBooks(std::string_view earlier,
                               std::string_view later) {
  Result<PartBook> into = decodeBook(earlier);
  if (!into) return into.error();
  PartBook book = std::move(into).value();
  // The later book's screens merge as they are read; the rest is small.
  ByteReader in(later);
  PartBook next;
  decodeHead(in, &next);
  if (!in.Ok() || !book.Screens.MergeEncoded(in)) return kDamaged;
  if (Status tail = decodeTail(in, &next); !tail) return tail.error();
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    book.Counts.Kinds[k] += next.Counts.Kinds[k];
  }
  book.Counts.Records += next.Counts.Records;
  book.Counts.Commitments += next.Counts.Commitments;
  book.UnlimitedDraws += next.UnlimitedDraws;
  std::unordered_map<std::string, std::size_t> tallyOf;
  auto keyOf = [](const Digest& d) {
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
  };
  for (std::size_t k = 0; k < book.Tallies.size(); ++k) {
    tallyOf.emplace(keyOf(book.Tallies[k].Fingerprint), k);
  }
  for (UnlimitedTally& tally : next.Tallies) {
    const auto at = tallyOf.find(keyOf(tally.Fingerprint));
    if (at == tallyOf.end()) {
      tallyOf.emplace(keyOf(tally.Fingerprint), book.Tallies.size());
      book.Tallies.push_back(std::move(tally));
      continue;
    }
    UnlimitedTally& sum = book.Tallies[at->second];
    if (sum.Size != tally.Size) return kDamaged;
    for (std::size_t e = 0; e < sum.Size; ++e) sum.Counts[e] += tally.Counts[e];
  }
  std::set<std::int64_t> placed;
  for (const auto& [issueID, bins] : book.Positions) placed.insert(issueID);
  for (const auto& [issueID, bins] : next.Positions) {
    if (placed.insert(issueID).second) {
      book.Positions.emplace_back(issueID, bins);
    }
  }
  return encodeBook(book);
}

// ---- The report -----------------------------------------------------------

PartedReport::PartedReport(const AuditOptions& options, Output& out,
                           Output& err)
    : options_(options),
      out_(out),
      err_(err),
      report_(options.Ledgers, options.All, &out),
      start_(steadySeconds()) {}

PartedReport::~PartedReport() = default;

Result<std::unique_ptr<PartedReport>> PartedReport::Start(
    const AuditOptions& options, Output& out, Output& err) {
  if (Status distinct = checkOutputs(options); !distinct) {
    return distinct.error();
  }
  Result<std::vector<DisclosedList>> disclosed = readDisclosure(options);
  if (!disclosed) return disclosed.error();
  std::unique_ptr<PartedReport> report(new PartedReport(options, out, err));
  report->disclosed_ = std::move(disclosed).value();
  Result<AuditFiles> files = AuditFiles::Create(options);
  if (!files) return files.error();
  report->files_ = std::move(files).value();
  return report;
}

Status PartedReport::Write(std::string_view findings, std::string_view book) {
  ByteReader in(book);
  PartBook counts;
  decodeCounts(in, &counts);
  if (!in.Ok()) return kDamaged;
  report_.AddCounts(counts.Counts);
  unlimitedDraws_ += counts.UnlimitedDraws;
  report_.Write(findings);
  if (const int error = out_.WriteError(); error != 0) {
    return standardOutputError(error);
  }
  return Status();
}

void PartedReport::printSummary(const BookSummary& book,
                                const ScreenSummary* screens) {
  if (options_.Quiet) return;
  report_.PrintSummary(book, screens, steadySeconds() - start_, err_);
}

int PartedReport::Fail(const Error& error) {
  out_.Flush();
  err_ << kAuditProgram << ": " << InputText{error.Message} << '\n';
  printSummary({0, unlimitedDraws_, {}}, nullptr);
  return kAuditFailed;
}

int PartedReport::Finish(std::string_view bytes,
                         std::span<const std::string_view> coverage,
                         const std::function<bool()>& mayCommit) {
  Result<PartBook> decoded = decodeBook(bytes);
  if (!decoded) return Fail(decoded.error());
  PartBook book = std::move(decoded).value();
  BookSummary summary{0, unlimitedDraws_, {}};
  std::vector<std::pair<std::uint64_t, IssueCoverage>> issues;
  for (std::string_view part : coverage) {
    ByteReader in(part);
    for (std::uint64_t k = in.Count(32); k > 0; --k) {
      const std::uint64_t first = in.U64();
      IssueCoverage issue;
      issue.IssueID = in.I64();
      issue.PoolSize = in.U64();
      issue.ClaimedSlots = in.U64();
      issues.emplace_back(first, issue);
    }
    if (!in.Ok() || !in.AtEnd()) return Fail(kDamaged);
  }
  std::sort(issues.begin(), issues.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [first, issue] : issues) summary.Coverage.push_back(issue);
  summary.IchibanIssues = summary.Coverage.size();
  for (const auto& [issueID, bins] : book.Positions) {
    book.Screens.SetPositions(issueID, bins);
  }
  const ListCheck check{options_.Alpha, options_.RateTolerance, &disclosed_,
                        options_.Screens};
  Result<ListOutcome> lists = writeListFindings(
      book.Tallies, book.Screens, check, &report_, files_.Odds.get());
  out_.Flush();
  Status done = lists ? Status() : Status(lists.error());
  if (done && files_.Charts != nullptr) {
    done = writeChartLines(book.Tallies, book.Screens, report_,
                           files_.Charts.get());
  }
  if (done && out_.WriteError() != 0) {
    done = standardOutputError(out_.WriteError());
  }
  if (!done) {
    err_ << kAuditProgram << ": " << InputText{done.error().Message} << '\n';
    printSummary(summary, nullptr);
    return kAuditFailed;
  }
  printUnmatched(disclosed_, lists.value().Unmatched, err_);
  printSummary(summary, &lists.value().Screens);
  const int status = report_.Status();
  if (mayCommit && !mayCommit()) return kAuditFailed;
  if (Status committed = files_.Commit(); !committed) {
    err_ << kAuditProgram << ": " << InputText{committed.error().Message}
         << '\n';
    return kAuditFailed;
  }
  return status;
}

}  // namespace lottery_verifier

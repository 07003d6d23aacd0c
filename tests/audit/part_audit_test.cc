// The audit in parts: ledgers cut into parts anywhere, audited part by
// part, resolved bucket by bucket and merged, must give the bytes of one
// audit of the whole ledgers: findings, odds file and exit status.

#include "tools/lottery_verifier/audit/parts/part_audit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tests/audit/ledger_generator.h"
#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/audit/input/disclosure.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {
namespace {

struct AuditBytes {
  std::string Out;
  std::string Odds;     // and the charts file after it
  std::string Summary;  // but its last line, of time and rate
  int Status = 0;
};

// Expects `got` to be `want`, naming the first line that differs.
void expectSameText(const std::string& got, const std::string& want) {
  if (got == want) return;
  const std::vector<std::string> a = splitLines(got), b = splitLines(want);
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  ADD_FAILURE() << "line " << k + 1 << " of " << a.size() << " (want "
                << b.size() << "): " << (k < a.size() ? a[k] : "(none)")
                << "\nwant: " << (k < b.size() ? b[k] : "(none)");
}

std::string withoutLastLine(const std::string& text) {
  const std::size_t end =
      text.rfind('\n', text.size() < 2 ? 0 : text.size() - 2);
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The odds and charts files that `args` named, one after the other.
std::string oddsOf(const std::vector<std::string>& args) {
  std::string files;
  for (const std::string& arg : args) {
    for (const std::string option : {"--odds=", "--charts="}) {
      if (arg.rfind(option, 0) == 0) {
        files += option + readWhole(arg.substr(option.size()));
      }
    }
  }
  return files;
}

AuditBytes wholeAudit(const std::vector<std::string>& args) {
  AuditBytes run;
  std::string err;
  {
    Output out(&run.Out), errors(&err);
    run.Status = runAudit(args, out, errors);
  }
  run.Odds = oddsOf(args);
  run.Summary = withoutLastLine(err);
  return run;
}

// The part of ledger `file` from line `firstLine`: `text`, or without it
// the whole ledger read from its file.
PartSource partOf(std::uint32_t file, std::uint64_t firstLine,
                  std::optional<std::string_view> text) {
  PartSource source;
  source.File = file;
  source.FirstLine = firstLine;
  source.Text = text;
  return source;
}

// A ledger's parts: byte ranges of whole lines, each starting at or after a
// cut, with the number of its first line.
struct Cut {
  std::string_view Text;
  std::uint64_t FirstLine;
};

std::vector<Cut> cutLedger(std::string_view text,
                           const std::vector<std::size_t>& cuts) {
  std::vector<Cut> parts;
  std::size_t start = 0;
  std::uint64_t line = 1;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(text.size());
  for (std::size_t cut : ends) {
    std::size_t end = std::min(cut, text.size());
    // As the cluster's blocks: each ends just after a line break.
    if (end < text.size()) {
      const std::size_t breakAt = text.find('\n', end == 0 ? 0 : end - 1);
      end = breakAt == std::string_view::npos ? text.size() : breakAt + 1;
    }
    if (end <= start) continue;
    const std::string_view part = text.substr(start, end - start);
    parts.push_back({part, line});
    line += std::count(part.begin(), part.end(), '\n');
    start = end;
  }
  return parts;
}

// The steps the cluster takes, here on one thread: every part audited
// alone, the buckets resolved, the parts they name audited again with
// their preludes, the sums merged in order and the report finished.
AuditBytes partedAudit(const std::vector<std::string>& args,
                       const std::vector<std::vector<std::size_t>>& cuts,
                       std::size_t buckets) {
  AuditOptions options;
  OptionSet set = auditOptionSet();
  EXPECT_TRUE(parseAuditOptions(args, set, &options).has_value());
  // As in a cluster's workers: a thread to each part.
  limitHardwareThreads(1);
  std::vector<std::string> contents;
  for (const std::string& name : options.Ledgers) {
    contents.push_back(readWhole(name));
  }
  std::vector<PartSource> sources;
  for (std::uint32_t file = 0; file < options.Ledgers.size(); ++file) {
    if (options.Ledgers[file].ends_with(".gz")) {
      sources.push_back(partOf(file, 1, std::nullopt));
      continue;
    }
    for (const Cut& cut : cutLedger(contents[file], cuts[file])) {
      sources.push_back(partOf(file, cut.FirstLine, cut.Text));
    }
  }
  // As the cluster's client tells its workers: the disclosure's periods.
  Result<std::vector<DisclosedList>> disclosed = readDisclosure(options);
  const std::vector<std::int64_t> periods =
      disclosed ? disclosurePeriods(disclosed.value())
                : std::vector<std::int64_t>{};
  std::vector<PartOutcome> parts;
  for (const PartSource& source : sources) {
    Result<PartOutcome> part = auditPart(options, source, {}, buckets, periods);
    EXPECT_TRUE(part.has_value());
    parts.push_back(std::move(part).value());
  }
  std::vector<BucketOutcome> resolved;
  for (std::size_t b = 0; b < buckets; ++b) {
    std::vector<std::string_view> logs;
    for (const PartOutcome& part : parts) logs.push_back(part.Logs[b]);
    Result<BucketOutcome> bucket = resolveBucket(logs);
    EXPECT_TRUE(bucket.has_value());
    resolved.push_back(std::move(bucket).value());
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::vector<std::string_view> preludes;
    bool again = false;
    for (const BucketOutcome& bucket : resolved) {
      again = again || bucket.Again[k];
      if (!bucket.Preludes[k].empty()) preludes.push_back(bucket.Preludes[k]);
    }
    if (!again) continue;
    Result<PartOutcome> part =
        auditPart(options, sources[k], preludes, 0, periods);
    EXPECT_TRUE(part.has_value());
    parts[k] = std::move(part).value();
  }
  AuditBytes run;
  std::string err;
  {
    Output out(&run.Out), errors(&err);
    Result<std::unique_ptr<PartedReport>> report =
        PartedReport::Start(options, out, errors);
    EXPECT_TRUE(report.has_value());
    std::string sums;
    for (const PartOutcome& part : parts) {
      EXPECT_TRUE(report.value()->Write(part.Findings, part.Sums));
      if (sums.empty()) {
        sums = part.Sums;
      } else {
        Result<std::string> merged = mergePartSums(sums, part.Sums);
        EXPECT_TRUE(merged.has_value());
        sums = std::move(merged).value();
      }
    }
    std::vector<std::string_view> coverage;
    for (const BucketOutcome& bucket : resolved) {
      coverage.push_back(bucket.Coverage);
    }
    run.Status = report.value()->Finish(sums, coverage);
  }
  limitHardwareThreads(0);
  run.Odds = oddsOf(args);
  run.Summary = withoutLastLine(err);
  return run;
}

// Cuts every `step` bytes.
std::vector<std::size_t> everyBytes(std::size_t size, std::size_t step) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = step; at < size; at += step) cuts.push_back(at);
  return cuts;
}

TEST(PartedAudit, GivesTheWholeAuditsBytesWhereverTheLedgersAreCut) {
  TempDir dir;
  const GeneratedAudit generated =
      generateAudit({dir.Path("a.jsonl"), dir.Path("b.jsonl")}, 3000, 5);
  dir.Write("a.jsonl", generated.Contents[0]);
  dir.Write("b.jsonl", generated.Contents[1]);
  const std::vector<std::string> ledgers = {dir.Path("a.jsonl"),
                                            dir.Path("b.jsonl")};
  const std::size_t sizes[] = {generated.Contents[0].size(),
                               generated.Contents[1].size()};
  struct Case {
    std::size_t Step;  // bytes a part, before its last line is finished
    std::size_t Buckets;
  };
  const Case cases[] = {
      {1, 1}, {1000, 3}, {7777, 2}, {50000, 5}, {sizes[0] + sizes[1], 1}};
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, std::vector<std::string>{"--all"}}) {
    std::vector<std::string> args = flags;
    args.push_back("--odds=" + dir.Path("odds.jsonl"));
    args.push_back("--charts=" + dir.Path("charts.jsonl"));
    args.insert(args.end(), ledgers.begin(), ledgers.end());
    const AuditBytes whole = wholeAudit(args);
    ASSERT_EQ(whole.Status, kAuditFindings);
    ASSERT_FALSE(whole.Odds.empty());
    for (const Case& c : cases) {
      // A part a line costs sums a line: once is enough.
      if (c.Step == 1 && !flags.empty()) continue;
      SCOPED_TRACE("step " + std::to_string(c.Step) + ", buckets " +
                   std::to_string(c.Buckets) + ", flags " +
                   std::to_string(flags.size()));
      const AuditBytes parted =
          partedAudit(args,
                      {everyBytes(sizes[0], c.Step * 3 / 2 + 1),
                       everyBytes(sizes[1], c.Step)},
                      c.Buckets);
      EXPECT_EQ(parted.Status, whole.Status);
      expectSameText(parted.Out, whole.Out);
      expectSameText(parted.Odds, whole.Odds);
      expectSameText(parted.Summary, whole.Summary);
    }
  }
}

const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
const std::string kOtherSeed =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

std::string ichiban(const std::string& seed, int issue, int slot,
                    const std::string& rewards, int user) {
  return R"({"mode":"ichiban","seed":")" + seed + R"(","issue_id":)" +
         std::to_string(issue) + R"(,"slot_index":)" + std::to_string(slot) +
         R"(,"rewards":")" + rewards + R"(","user_id":)" +
         std::to_string(user) + "}\n";
}

std::string hexSalt(int salt) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", salt);
  return text;
}

std::string unlimited(int user, int salt, const std::string& weights,
                      std::int64_t time) {
  return R"({"mode":"unlimited","seed":")" + kSeed +
         R"(","issue_id":1,"user_id":)" + std::to_string(user) +
         R"(,"salt":")" + hexSalt(salt) + R"(","weights":")" + weights +
         R"(","time":)" + std::to_string(time) + "}\n";
}

// What only crosses parts: a large pool claimed once per part (its table
// is built at the second claim, so its slot positions count), slots
// claimed again and draws repeated parts later, an issue's seed or list
// changed in a later part, a player's runs of claims and draws over many
// parts, and a ledger read whole from gzip.
TEST(PartedAudit, ComparesRecordsAcrossParts) {
  TempDir dir;
  std::mt19937_64 random(11);
  std::string ledger;
  const std::string large = "1:1:3,2:99997";  // 100,000 slots
  for (int k = 0; k < 4000; ++k) {
    const int roll = static_cast<int>(random() % 20);
    const int user = 1 + static_cast<int>(random() % 30);
    if (k % 1000 == 10) {
      ledger += ichiban(kSeed, 900, 1 + k, large, user);
    } else if (k % 1000 == 20) {
      ledger += ichiban(k < 2000 ? kSeed : kOtherSeed, 901, 1 + k / 1000,
                        "1:1,2:9", user);
    } else if (roll < 12) {
      ledger += unlimited(user, static_cast<int>(random() % 3000),
                          user % 2 ? "1:1,2:30,3:69" : "5:2,6:98",
                          1700000000 + 3000 * k);
    } else {
      const int issue = 100 + static_cast<int>(random() % 8);
      ledger += ichiban(kSeed, issue, 1 + static_cast<int>(random() % 120),
                        "1:1,2:19,3:100", user);
    }
  }
  const std::string plain = dir.Write("day.jsonl", ledger);
  // The same records again, compressed: each a repeat or a second claim.
  const std::string gz =
      dir.WriteGzip("again.jsonl.gz", ledger.substr(0, ledger.size() / 3));
  ASSERT_NE(gz, "");
  for (const std::size_t buckets : {1, 4}) {
    SCOPED_TRACE(buckets);
    const std::vector<std::string> args = {
        "--window=1d", "--odds=" + dir.Path("odds.jsonl"),
        "--charts=" + dir.Path("charts.jsonl"), plain, gz};
    const AuditBytes whole = wholeAudit(args);
    // The summary counts the statistical tests, the large pool's slot
    // positions among them.
    const AuditBytes parted =
        partedAudit(args, {everyBytes(ledger.size(), 9000), {}}, buckets);
    EXPECT_EQ(parted.Status, whole.Status);
    expectSameText(parted.Out, whole.Out);
    expectSameText(parted.Odds, whole.Odds);
    expectSameText(parted.Summary, whole.Summary);
  }
}

// Lists of one to three draws, as in a ledger of many lists: a list whose
// draws all fall in one window of each kind keeps them once, in its time
// window, until a draw falls elsewhere or has no time; the parts' sums
// must still merge and cross the wire into the whole audit's charts.
TEST(PartedAudit, ListsOfFewDrawsInOneWindow) {
  TempDir dir;
  std::mt19937_64 random(29);
  std::string ledger;
  for (int k = 0; k < 900; ++k) {
    const int list = static_cast<int>(random() % 300);
    const std::string weights =
        "1:" + std::to_string(1 + list) + ",2:" + std::to_string(7 + list % 5);
    // Times a few minutes apart cross hour windows now and then.
    std::string record = unlimited(1 + static_cast<int>(random() % 50),
                                   static_cast<int>(random() % 60000), weights,
                                   1700000000 + 200 * k);
    if (random() % 9 == 0) {
      record.erase(record.find(R"(,"time":)"), std::string::npos);
      record += "}\n";
    }
    ledger += record;
  }
  const std::string plain = dir.Write("lists.jsonl", ledger);
  for (const std::size_t step : {std::size_t{250}, std::size_t{4000}}) {
    SCOPED_TRACE(step);
    const std::vector<std::string> args = {
        "--window=1h", "--window-draws=40", "--odds=" + dir.Path("odds.jsonl"),
        "--charts=" + dir.Path("charts.jsonl"), plain};
    const AuditBytes whole = wholeAudit(args);
    ASSERT_NE(whole.Odds.find(R"("windows")"), std::string::npos);
    const AuditBytes parted =
        partedAudit(args, {everyBytes(ledger.size(), step)}, 3);
    EXPECT_EQ(parted.Status, whole.Status);
    expectSameText(parted.Out, whole.Out);
    expectSameText(parted.Odds, whole.Odds);
    expectSameText(parted.Summary, whole.Summary);
  }
}

// A disclosure's history over a ledger whose parts cut its periods: the
// draws of a list in a period not disclosed are counted in every part and
// summed, the period's first draw found in the part that has it; repeats
// (the gzip ledger's) and draws without a time count for nothing.
TEST(PartedAudit, CountsTheDrawsOfEachPeriodAcrossParts) {
  TempDir dir;
  std::mt19937_64 random(37);
  const std::int64_t start = 1700000000;
  std::string ledger;
  for (int k = 0; k < 3000; ++k) {
    const int user = 1 + static_cast<int>(random() % 40);
    std::string record =
        unlimited(user, static_cast<int>(random() % 60000),
                  user % 3 ? "1:1,2:30,3:69" : "5:2,6:98", start + 600 * k);
    if (random() % 7 == 0) {
      record.erase(record.find(R"(,"time":)"), std::string::npos);
      record += "}\n";
    }
    ledger += record;
  }
  const std::string plain = dir.Write("history.jsonl", ledger);
  const std::string gz =
      dir.WriteGzip("again.jsonl.gz", ledger.substr(0, ledger.size() / 2));
  ASSERT_NE(gz, "");
  // The ledger spans 1700000000 to 1701800000 (about 21 days). "1:1,..." is
  // disclosed until day 5 and from day 6; "5:2,6:98" from day 10 only, and
  // a list of no ledger for day 5.
  const std::string history = dir.Write(
      "history.json",
      R"([{"weights": "1:1,2:30,3:69", "rates": {},)"
      R"(  "until": "2023-11-19T22:13:20Z"},)"
      R"( {"weights": "1:1,2:30,3:69", "rates": {},)"
      R"(  "from": "2023-11-20T22:13:20Z"},)"
      R"( {"weights": "5:2,6:98", "rates": {},)"
      R"(  "from": "2023-11-24T22:13:20Z"},)"
      R"( {"weights": "1:1,2:29,3:70", "rates": {},)"
      R"(  "from": "2023-11-19T22:13:20Z", "until": "2023-11-20T22:13:20Z"}])");
  for (const std::size_t step : {std::size_t{3000}, std::size_t{50000}}) {
    SCOPED_TRACE(step);
    const std::vector<std::string> args = {"--disclosed=" + history,
                                           "--screens=", plain, gz};
    const AuditBytes whole = wholeAudit(args);
    // Day 5 for the first list (its nearest, entry 4) and days 0 to 10 for
    // the second, in three periods (entries 1, 4 and 2 in force, sharing no
    // reward ID with it).
    ASSERT_EQ(whole.Status, kAuditFindings);
    std::size_t found = 0;
    for (std::size_t at = 0; (at = whole.Out.find("\"undisclosed-table\"",
                                                  at)) != std::string::npos;
         ++at) {
      ++found;
    }
    EXPECT_EQ(found, 4u) << whole.Out;
    const AuditBytes parted =
        partedAudit(args, {everyBytes(ledger.size(), step), {}}, 3);
    EXPECT_EQ(parted.Status, whole.Status);
    expectSameText(parted.Out, whole.Out);
    expectSameText(parted.Summary, whole.Summary);
  }
}

TEST(PartedAudit, RefusesBytesItDidNotMake) {
  TempDir dir;
  const std::string path =
      dir.Write("one.jsonl", unlimited(1, 1, "1:1,2:3", 1700000000));
  AuditOptions options;
  OptionSet set = auditOptionSet();
  const std::vector<std::string> args = {path};
  ASSERT_TRUE(parseAuditOptions(args, set, &options).has_value());
  const std::string text = readWhole(path);
  Result<PartOutcome> part = auditPart(options, partOf(0, 1, text), {}, 2, {});
  ASSERT_TRUE(part.has_value());
  const std::string& sums = part.value().Sums;
  // The bucket that holds the record's draw.
  const std::vector<std::string>& all = part.value().Logs;
  const std::string& logs = *std::max_element(
      all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return a.size() < b.size();
      });
  for (const std::string& damaged :
       {std::string("x"), sums.substr(0, sums.size() - 1), sums + "x"}) {
    EXPECT_FALSE(mergePartSums(sums, damaged).has_value());
    EXPECT_FALSE(mergePartSums(damaged, sums).has_value());
  }
  for (const std::string& damaged :
       {logs.substr(0, logs.size() - 3), logs + "\x01"}) {
    const std::string_view views[] = {damaged};
    EXPECT_FALSE(resolveBucket(views).has_value());
    EXPECT_FALSE(
        auditPart(options, partOf(0, 1, text), views, 0, {}).has_value());
  }
}

// Sums counted in the periods of another disclosure than the report's
// (here, one with a time, where the report has none) end the audit as
// parts that do not fit, before anything of the lists is written.
TEST(PartedAudit, RefusesSumsOfOtherPeriods) {
  TempDir dir;
  const std::string path =
      dir.Write("one.jsonl", unlimited(1, 1, "1:1,2:3", 1700000000));
  AuditOptions options;
  OptionSet set = auditOptionSet();
  const std::vector<std::string> args = {"--quiet", path};
  ASSERT_TRUE(parseAuditOptions(args, set, &options).has_value());
  const std::int64_t periods[] = {1600000000};
  Result<PartOutcome> part =
      auditPart(options, partOf(0, 1, readWhole(path)), {}, 1, periods);
  ASSERT_TRUE(part.has_value());
  std::string out, err;
  int status = 0;
  {
    Output findings(&out), errors(&err);
    Result<std::unique_ptr<PartedReport>> report =
        PartedReport::Start(options, findings, errors);
    ASSERT_TRUE(report.has_value());
    ASSERT_TRUE(
        report.value()->Write(part.value().Findings, part.value().Sums));
    status = report.value()->Finish(part.value().Sums, {});
  }
  EXPECT_EQ(status, kAuditFailed);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err,
            "lottery_audit: the parts of the audit do not fit together: part "
            "sums: bad tally period\n");
}

}  // namespace
}  // namespace lottery_verifier

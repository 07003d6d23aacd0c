// Generated ledgers with planted findings of every kind: the audit must
// report exactly the planted findings, in order, whatever the threads do.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tests/audit/ledger_generator.h"
#include "tests/support/captured_streams.h"
#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/audit/findings/findings.h"

namespace lottery_verifier {
namespace {

Outcome audit(std::vector<std::string> args) {
  return captureStreams(
      [&](Output& out, Output& err) { return runAudit(args, out, err); });
}

std::string withoutOk(const std::string& findings, std::uint64_t* ok) {
  std::string rest;
  for (const std::string& line : splitLines(findings)) {
    if (line.find(",\"finding\":\"ok\",") != std::string::npos) {
      ++*ok;
    } else {
      rest += line + "\n";
    }
  }
  return rest;
}

// Every finding comes after those of the records before its own, in the
// order of the ledgers named, then of their lines.
void expectInLedgerOrder(const std::string& findings,
                         const std::vector<std::string>& names) {
  std::size_t lastFile = 0;
  std::uint64_t lastLine = 0;
  for (const std::string& finding : splitLines(findings)) {
    const std::string fileKey = "\"file\":\"", lineKey = ",\"line\":";
    const std::size_t fileAt = finding.find(fileKey) + fileKey.size();
    const std::string file =
        finding.substr(fileAt, finding.find('"', fileAt) - fileAt);
    const std::size_t index =
        std::find(names.begin(), names.end(), file) - names.begin();
    ASSERT_LT(index, names.size()) << finding;
    const std::uint64_t line =
        std::stoull(finding.substr(finding.find(lineKey) + lineKey.size()));
    ASSERT_TRUE(index > lastFile || (index == lastFile && line >= lastLine))
        << finding;
    lastFile = index;
    lastLine = line;
  }
}

TEST(PlantedFindings, ExactlyThePlantedOnes) {
  // Thousands of records span several chunks, so several threads check them.
  for (std::uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    TempDir dir;
    const std::vector<std::string> names = {dir.Path("day1.jsonl"),
                                            dir.Path("day2.jsonl.gz")};
    const GeneratedAudit want = generateAudit(names, 4000, seed);
    dir.Write("day1.jsonl", want.Contents[0]);
    ASSERT_EQ(dir.WriteGzip("day2.jsonl.gz", want.Contents[1]), names[1]);

    const Outcome got = audit({"--quiet", names[0], names[1]});
    EXPECT_EQ(got.Out, want.Findings);
    EXPECT_EQ(got.Err, "");
    EXPECT_EQ(got.Status, 1);

    const Outcome everything = audit({"-all", names[0], names[1]});
    std::uint64_t ok = 0;
    EXPECT_EQ(withoutOk(everything.Out, &ok), want.Findings);
    EXPECT_EQ(ok, want.OkRecords);
    expectInLedgerOrder(everything.Out, names);
    EXPECT_NE(
        everything.Err.find("lottery_audit: " + std::to_string(want.Records) +
                            " records in 2 ledgers: "),
        std::string::npos)
        << everything.Err;
  }
}

// Ledgers of more than one batch each (4 MiB), read plain: records,
// claims and repeats meet across batch boundaries.
TEST(PlantedFindings, AcrossBatches) {
  TempDir dir;
  const std::vector<std::string> names = {dir.Path("a.jsonl"),
                                          dir.Path("b.jsonl")};
  const GeneratedAudit want = generateAudit(names, 90000, 7);
  ASSERT_GT(want.Contents[1].size(), 9u << 20);
  dir.Write("a.jsonl", want.Contents[0]);
  dir.Write("b.jsonl", want.Contents[1]);
  const Outcome got = audit({"--quiet", names[0], names[1]});
  EXPECT_EQ(got.Out, want.Findings);
  EXPECT_EQ(got.Status, 1);

  const Outcome everything = audit({"--quiet", "--all", names[0], names[1]});
  std::uint64_t ok = 0;
  EXPECT_EQ(withoutOk(everything.Out, &ok), want.Findings);
  EXPECT_EQ(ok, want.OkRecords);
  expectInLedgerOrder(everything.Out, names);
}

// Two pools of 100,000 slots claimed over and over from two ledgers. Each
// repeated claim must name the slot's first claim, whether that was kept
// while few slots were claimed (spread slots whose runs of 64 crowd into
// the same places), after many were (over 3,125, a 32nd of the pool), or in
// the other ledger; issue 9 comes to many claims only in the second ledger.
// No record gives a reward ID or a seed hash, so the repeated claims are
// all that is found.
TEST(PlantedFindings, EveryRepeatedClaimOfLargePools) {
  TempDir dir;
  const std::vector<std::string> names = {dir.Path("first.jsonl"),
                                          dir.Path("second.jsonl")};
  struct Claim {
    std::int64_t Issue;
    std::uint64_t Slot;
  };
  std::vector<std::vector<Claim>> claims(2);
  claims[0] = {{9, 5}, {9, 6}};
  for (std::uint64_t k = 0; k < 1500; ++k) {
    claims[0].push_back({7, 1 + 64 * k + k % 3});
    if (k % 7 == 6) claims[0].push_back({7, 1 + 64 * (k / 2) + (k / 2) % 3});
  }
  for (std::uint64_t k = 0; k < 3000; ++k) {
    claims[0].push_back({7, 90001 + k});
    if (k % 5 == 4) claims[0].push_back({7, 1 + 64 * (k % 1500) + k % 3});
    if (k % 11 == 10) claims[0].push_back({7, 90001 + k / 2});
    if (k % 1000 == 999) claims[0].push_back({7, 1});
    if (k % 3 == 0) claims[0].push_back({9, 1 + k * 17 % 100000});
  }
  for (std::uint64_t k = 0; k < 3000; ++k) {
    claims[1].push_back({7, k % 2 == 0 ? 2 + 64 * (k / 2) : 90001 + k});
    if (k % 3 == 2) claims[1].push_back({7, 2 + 64 * (k / 6)});
    claims[1].push_back({9, 50001 + k});
    if (k % 4 == 3) claims[1].push_back({9, k % 8 == 3 ? 50001 + k / 2 : 5});
  }

  std::map<std::pair<std::int64_t, std::uint64_t>,
           std::pair<std::size_t, std::uint64_t>>
      first;
  std::string want;
  for (std::size_t file = 0; file < 2; ++file) {
    std::string ledger;
    for (std::size_t k = 0; k < claims[file].size(); ++k) {
      const auto [issue, slot] = claims[file][k];
      ledger += "{\"mode\":\"ichiban\",\"seed\":\"00ff\",\"issue_id\":" +
                std::to_string(issue) +
                ",\"slot_index\":" + std::to_string(slot) +
                ",\"rewards\":\"1:Top:1,2:99999\"}\n";
      const auto [at, inserted] = first.try_emplace({issue, slot}, file, k + 1);
      if (inserted) continue;
      FindingWriter(&want, names[file], k + 1, FindingKind::kDuplicateSlot)
          .Integer("issue_id", issue)
          .Unsigned("slot_index", slot)
          .Text("first_file", names[at->second.first])
          .Unsigned("first_line", at->second.second)
          .Finish();
    }
    dir.Write(names[file].substr(names[file].rfind('/') + 1), ledger);
  }

  const Outcome got = audit({"--quiet", names[0], names[1]});
  EXPECT_EQ(got.Out, want);
  EXPECT_EQ(got.Status, 1);
}

}  // namespace
}  // namespace lottery_verifier

// Generated ledgers with planted findings of every kind: the audit must
// report exactly the planted findings, in order, whatever the threads do.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tests/audit/ledger_generator.h"
#include "tools/lottery_verifier/audit/audit_command.h"

namespace lottery_verifier {
namespace {

struct Outcome {
  int Status;
  std::string Out;
  std::string Err;
};

Outcome audit(std::vector<std::string> args) {
  Outcome r;
  {
    Output out(&r.Out), err(&r.Err);
    r.Status = runAudit(args, out, err);
  }
  return r;
}

void writeGzip(const std::string& path, const std::string& content) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(
      gzwrite(file, content.data(), static_cast<unsigned>(content.size())),
      static_cast<int>(content.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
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
    writeGzip(names[1], want.Contents[1]);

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

}  // namespace
}  // namespace lottery_verifier

// The format of what the parts of an audit hand each other: every piece
// reads back as written, a piece of another version or kind is refused
// saying so, and a damaged piece is refused naming its first bad field.

#include "tools/lottery_verifier/audit/parts/part_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/audit/audit_test_support.h"
#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/audit/parts/part_audit.h"

namespace lottery_verifier {
namespace {

// The pieces of one part: examples/ledger.jsonl audited whole, its logs in
// one bucket, that bucket resolved, and a prelude made here.
struct Pieces {
  std::string Sums, Logs, Prelude, Coverage;
};

Pieces examplePieces() {
  AuditOptions options;
  OptionSet set = auditOptionSet();
  const std::vector<std::string> args = {std::string(LV_SOURCE_DIR) +
                                         "/examples/ledger.jsonl"};
  EXPECT_TRUE(parseAuditOptions(args, set, &options).has_value());
  PartSource source;
  Result<PartOutcome> part = auditPart(options, source, {}, 1);
  EXPECT_TRUE(part.has_value());
  Pieces pieces;
  pieces.Sums = part.value().Sums;
  pieces.Logs = part.value().Logs.at(0);
  const std::string_view logs[] = {pieces.Logs};
  Result<BucketOutcome> bucket = resolveBucket(logs);
  EXPECT_TRUE(bucket.has_value());
  pieces.Coverage = bucket.value().Coverage;
  Prelude prelude;
  prelude.Issues.push_back(
      {2005, 7, std::string(20, 'k'), "101:2,102:5", 2, {{3, 9}, {4, 11}}});
  prelude.Draws.push_back({Digest{1, 2, 3}, 12});
  pieces.Prelude = encodePrelude(prelude);
  return pieces;
}

// Each kind of piece: its name and a decoder that encodes again what it
// decoded (empty when it failed, with the message in *error).
struct PieceCodec {
  std::string_view Name;
  std::string Pieces::*Bytes;
  std::function<std::string(std::string_view, std::string*)> RoundTrip;
};

template <typename T, typename Encode>
std::string again(const Result<T>& decoded, Encode encode, std::string* error) {
  if (!decoded) {
    *error = decoded.error().Message;
    return "";
  }
  return encode(decoded.value());
}

const std::vector<PieceCodec>& codecs() {
  static const std::vector<PieceCodec> all = {
      {"part sums", &Pieces::Sums,
       [](std::string_view b, std::string* e) {
         return again(
             decodePartSums(b),
             [](const PartSums& x) { return encodePartSums(x); }, e);
       }},
      {"logs", &Pieces::Logs,
       [](std::string_view b, std::string* e) {
         return again(
             decodeLogs(b), [](const PartLogs& x) { return encodeLogs(x); }, e);
       }},
      {"prelude", &Pieces::Prelude,
       [](std::string_view b, std::string* e) {
         return again(
             decodePrelude(b),
             [](const Prelude& x) { return encodePrelude(x); }, e);
       }},
      {"coverage", &Pieces::Coverage,
       [](std::string_view b, std::string* e) {
         return again(
             decodeCoverage(b),
             [](const CoverageList& x) { return encodeCoverage(x); }, e);
       }},
  };
  return all;
}

std::string damagedMessage(std::string_view piece, std::string_view inner) {
  return std::string(kPartsDamaged) + ": " + std::string(piece) + ": " +
         std::string(inner);
}

TEST(PartFormat, PiecesReadBackAsWritten) {
  const Pieces pieces = examplePieces();
  for (const PieceCodec& codec : codecs()) {
    SCOPED_TRACE(codec.Name);
    const std::string& bytes = pieces.*codec.Bytes;
    ASSERT_GT(bytes.size(), kPieceHeaderBytes);
    std::string error;
    EXPECT_EQ(codec.RoundTrip(bytes, &error), bytes) << error;
  }
  // The counts alone, from the leading bytes of the sums.
  Result<PartSums> whole = decodePartSums(pieces.Sums);
  Result<PartSums> counts = decodePartSumsCounts(
      std::string_view(pieces.Sums).substr(0, kPartSumsCountBytes));
  ASSERT_TRUE(whole.has_value() && counts.has_value());
  EXPECT_EQ(counts.value().Counts.Records, 6u);
  EXPECT_EQ(counts.value().Counts.Records, whole.value().Counts.Records);
  EXPECT_EQ(counts.value().Counts.Kinds, whole.value().Counts.Kinds);
  EXPECT_EQ(counts.value().UnlimitedDraws, whole.value().UnlimitedDraws);
}

TEST(PartFormat, RefusesAnotherVersionOrKind) {
  const Pieces pieces = examplePieces();
  for (const PieceCodec& codec : codecs()) {
    SCOPED_TRACE(codec.Name);
    std::string newer = pieces.*codec.Bytes;
    newer[kPieceTagBytes] = 3;  // the version's lowest byte
    std::string error;
    EXPECT_EQ(codec.RoundTrip(newer, &error), "");
    EXPECT_EQ(error, damagedMessage(codec.Name,
                                    "format version 3, this build reads "
                                    "version 2"));
    for (const PieceCodec& other : codecs()) {
      if (other.Name == codec.Name) continue;
      EXPECT_EQ(other.RoundTrip(pieces.*codec.Bytes, &error), "");
      EXPECT_EQ(error, damagedMessage(other.Name, "bad tag"));
    }
  }
  // mergePartSums and the report read the same header.
  std::string older = examplePieces().Sums;
  older[kPieceTagBytes] = 0;
  EXPECT_EQ(mergePartSums(pieces.Sums, older).error().Message,
            damagedMessage("part sums",
                           "format version 0, this build reads "
                           "version 2"));
  EXPECT_EQ(decodePartSumsCounts(older).error().Message,
            damagedMessage("part sums",
                           "format version 0, this build reads "
                           "version 2"));
}

// Every cut of a piece short of its end is refused (and read no further
// than its bytes, which the sanitizer builds check).
TEST(PartFormat, RefusesEveryCutPiece) {
  const Pieces pieces = examplePieces();
  for (const PieceCodec& codec : codecs()) {
    SCOPED_TRACE(codec.Name);
    const std::string& bytes = pieces.*codec.Bytes;
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      std::string error;
      ASSERT_EQ(codec.RoundTrip(bytes.substr(0, size), &error), "") << size;
      ASSERT_EQ(error.rfind(std::string(kPartsDamaged) + ": " +
                                std::string(codec.Name) + ": ",
                            0),
                0u)
          << error;
    }
    std::string error;
    EXPECT_EQ(codec.RoundTrip(bytes + "x", &error), "");
    EXPECT_EQ(error, damagedMessage(codec.Name, "bytes after the end"));
  }
}

TEST(PartFormat, NamesTheFirstBadField) {
  const Pieces pieces = examplePieces();
  auto preludeOf = [](IssuePrelude issue, DrawLog draw) {
    Prelude prelude;
    prelude.Issues.push_back(std::move(issue));
    prelude.Draws.push_back(draw);
    return encodePrelude(prelude);
  };
  const IssuePrelude issue{2005, 7, std::string(16, 'k'), "1:1", 0, {{3, 9}}};
  IssuePrelude noFirst = issue, shortKey = issue, slotZero = issue;
  noFirst.FirstRecord = 0;
  shortKey.Key = std::string(15, 'k');
  slotZero.Slots = {{3, 0}};
  const DrawLog draw{Digest{}, 5};
  CoverageList covered = {{1, {2005, 80, 3}}};
  std::string hugeCount = encodeCoverage({});
  hugeCount[kPieceHeaderBytes] = 1;  // one issue, and no bytes for it
  const std::string coverage = encodeCoverage(covered);
  struct Case {
    std::string_view piece;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"prelude", preludeOf(noFirst, draw), "bad issue first place"},
      {"prelude", preludeOf(shortKey, draw), "bad issue key"},
      {"prelude", preludeOf(slotZero, draw), "bad slot first place"},
      {"prelude", preludeOf(issue, DrawLog{Digest{}, 0}),
       "bad draw first place"},
      {"coverage", hugeCount, "bad issue count"},
      // A count is checked against the bytes left before its items.
      {"coverage", coverage.substr(0, coverage.size() - 1), "bad issue count"},
      {"logs", pieces.Logs.substr(0, kPieceHeaderBytes), "bad issue count"},
      {"part sums", pieces.Sums.substr(0, kPartSumsCountBytes),
       "bad tally count"},
      {"part sums", pieces.Sums.substr(0, kPartSumsCountBytes - 1),
       "bad unlimited draws"},
      {"part sums", pieces.Sums.substr(0, kPieceTagBytes + 3), "bad version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    for (const PieceCodec& codec : codecs()) {
      if (codec.Name != c.piece) continue;
      std::string error;
      EXPECT_EQ(codec.RoundTrip(c.bytes, &error), "");
      EXPECT_EQ(error, damagedMessage(c.piece, c.want));
    }
  }
}

// Sums whose tallies of one list hold different numbers of entries do not
// merge: the list would count its outcomes in different places.
TEST(PartFormat, MergeRefusesOneListOfTwoSizes) {
  const Pieces pieces = examplePieces();
  Result<PartSums> decoded = decodePartSums(pieces.Sums);
  ASSERT_TRUE(decoded.has_value());
  PartSums shorter = std::move(decoded).value();
  ASSERT_FALSE(shorter.Tallies.empty());
  ASSERT_GE(shorter.Tallies[0].Size, 2u);
  --shorter.Tallies[0].Size;
  const std::string later = encodePartSums(shorter);
  ASSERT_TRUE(decodePartSums(later).has_value());
  for (const auto& [earlier, next] :
       {std::pair{pieces.Sums, later}, std::pair{later, pieces.Sums}}) {
    Result<std::string> merged = mergePartSums(earlier, next);
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error().Message,
              damagedMessage("part sums", "bad tally entries"));
  }
  EXPECT_TRUE(mergePartSums(pieces.Sums, pieces.Sums).has_value());
}

}  // namespace
}  // namespace lottery_verifier

/*
 * Turns the sums, logs, preludes and coverage of an audit in parts into bytes and back. Each piece
 * starts with a tag and the format version, followed by its fields in a fixed order, with a count
 * before each list of varying length. Encoder and decoder must therefore change together, and
 * kPartFormatVersion with them. The decoders share one ByteReader per piece, which remembers a
 * failed read, so many fields are read before `checked` turns the failure into an error. Part sums
 * are read as head, screens and tail, so that the screens can be either decoded or merged straight
 * into others.
 */
#include "tools/lottery_verifier/audit/parts/part_format.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "tools/lottery_verifier/audit/findings/packed_place.h"

namespace lottery_verifier {
namespace {

// The extra byte of Tag holds the literal's closing zero, which is neither written nor compared.
struct PieceName {
  char Tag[kPieceTagBytes + 1];
  std::string_view Name;  // in messages
};

// Indexed by the value of PartPiece, so the rows must stand in the order of its enumerators.
constexpr PieceName kPieces[] = {
    {"LVps", "part sums"},
    {"LVlg", "logs"},
    {"LVpr", "prelude"},
    {"LVcv", "coverage"},
};

const PieceName& pieceOf(PartPiece piece) {
  return kPieces[static_cast<int>(piece)];
}

// The tag goes out as bare bytes with no length before it, as readHeader expects it at the very
// start.
void writeHeader(PartPiece piece, std::string* out) {
  out->append(pieceOf(piece).Tag, kPieceTagBytes);
  ByteWriter(out).U64(kPartFormatVersion);
}

Error damaged(PartPiece piece, const Error& inner) {
  return WrapError(kPartsDamaged, WrapError(pieceOf(piece).Name, inner));
}

// Reads the header of a `piece`; fails unless it is one of this version.
Status readHeader(PartPiece piece, ByteReader& in) {
  const auto tag = in.Fixed<kPieceTagBytes>("tag");
  // Input too short for a tag gets the same message as a wrong tag, and the version is looked at
  // only once the tag fits.
  if (!in.Ok() ||
      std::memcmp(tag.data(), pieceOf(piece).Tag, kPieceTagBytes) != 0) {
    return damaged(piece, Error{"bad tag"});
  }
  const std::uint64_t version = in.U64("version");
  // A version that could not be read is reported as such, not compared as if it were a number from
  // the input.
  if (!in.Ok()) return damaged(piece, in.Check().error());
  if (version != kPartFormatVersion) {
    return damaged(piece, Error{"format version " + std::to_string(version) +
                                ", this build reads version " +
                                std::to_string(kPartFormatVersion)});
  }
  return Status();
}

// The reader's outcome for `piece`: ok, or the first bad field; with
// `atEnd`, also fails when bytes are left.
Status checked(PartPiece piece, const ByteReader& in, bool atEnd) {
  Status status = in.Check(atEnd);
  if (!status) return damaged(piece, status.error());
  return Status();
}

// ---- Sums -----------------------------------------------------------------

void encodeCounts(const AuditReport::Counts& counts, std::uint64_t draws,
                  ByteWriter& out) {
  out.U64(counts.Records);
  out.U64(counts.Commitments);
  // The number of kinds is not written: both sides loop over the array, so adding a kind shifts
  // all that follows. These counts stand right after the header so that decodePartSumsCounts can
  // read them from a prefix.
  for (std::uint64_t n : counts.Kinds) out.U64(n);
  out.U64(draws);
}

void decodeCounts(ByteReader& in, PartSums* sums) {
  sums->Counts.Records = in.U64("records");
  sums->Counts.Commitments = in.U64("commitments");
  for (std::uint64_t& n : sums->Counts.Kinds) n = in.U64("finding count");
  sums->UnlimitedDraws = in.U64("unlimited draws");
}

// Decodes what part sums hold before its screens (header, counts, tallies).
Status decodeHead(ByteReader& in, PartSums* sums) {
  if (Status header = readHeader(PartPiece::kSums, in); !header) return header;
  decodeCounts(in, sums);
  for (std::uint64_t k = in.Count("tally count", kTallyLeastBytes);
       in.Ok() && k > 0; --k) {
    UnlimitedTally tally;
    tally.Fingerprint = in.Fixed<sizeof(Digest)>("tally fingerprint");
    tally.Text = std::make_shared<const std::string>(in.Bytes("tally list"));
    const std::uint64_t first = in.U64("tally first place");
    // A packed place of 0 stands for no record, so it is refused wherever a first place is needed.
    if (in.Ok() && first == 0) in.fail();
    tally.Size = in.Count("tally entries", kTallyEntryBytes);
    // Leaves before Size is used to allocate or the place is unpacked; `checked` after the loop
    // reports the bad field.
    if (!in.Ok()) break;
    tally.FirstRecord = unpackPlace(first);
    // A tally of size 0 still gets a table of one entry, so no empty array is asked for; size 5
    // gets five.
    tally.Counts =
        allocateZeroed<std::uint64_t>(std::max<std::size_t>(tally.Size, 1));
    for (std::size_t e = 0; e < tally.Size; ++e) {
      tally.Counts[e] = in.U64("tally entry");
    }
    for (std::uint64_t p = in.Count("tally periods", kTallyPeriodBytes);
         in.Ok() && p > 0; --p) {
      PeriodDraws period;
      period.Period = in.U64("tally period");
      period.Draws = in.U64("tally period draws");
      const std::uint64_t at = in.U64("tally period first place");
      // In period order, each with a draw and a place.
      if (in.Ok() && (at == 0 || period.Draws == 0 ||
                      (!tally.Periods.empty() &&
                       tally.Periods.back().Period >= period.Period))) {
        // The order is strict, which also rules out repeats: after period 5, a 3 or another 5
        // fails and a 6 passes.
        in.fail("tally period");
      }
      period.First = unpackPlace(at);
      // A period that failed is pushed as well, but the loop then stops and the sums as a whole
      // are refused.
      tally.Periods.push_back(period);
    }
    sums->Tallies.push_back(std::move(tally));
  }
  // Bytes are expected to be left here, since the screens and positions follow.
  return checked(PartPiece::kSums, in, false);
}

// Decodes what part sums hold after its screens (the slot positions); fails
// unless the input ends there.
Status decodeTail(ByteReader& in, PartSums* sums) {
  for (std::uint64_t k = in.Count("position count", kPositionBytes); k > 0;
       --k) {
    const std::int64_t issueID = in.I64("position issue");
    PositionBins bins{};
    for (std::uint64_t& n : bins) n = in.U64("position bin");
    sums->Positions.emplace_back(issueID, bins);
  }
  return checked(PartPiece::kSums, in, true);
}

// Reads the screens with `read` (ScreenCounts::Decode or MergeEncoded),
// naming them and their first bad field when they fail.
template <typename Read>
Status decodeScreens(ByteReader& in, Read read) {
  // Two kinds of failure are told apart: one that `read` returns is named as the screens' own, and
  // one left in the reader is reported by `checked`.
  if (Status screens = read(in); !screens) {
    return damaged(PartPiece::kSums, WrapError("screens", screens.error()));
  }
  return checked(PartPiece::kSums, in, false);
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
  for (std::uint64_t k = in.Count("slot count", kSlotBytes); k > 0; --k) {
    const std::uint64_t slot = in.U64("slot");
    const std::uint64_t first = in.U64("slot first place");
    // A place must be at least 1 and at most that of the last line of the last ledger; files count
    // from 0 and lines from 1, hence kMaxLedgers - 1 beside kMaxLines. The slot is not held to the
    // pool here: resolveIssue counts only slots below the pool size.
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
    out.U64(draw.FirstRecord);
  }
}

std::vector<DrawLog> decodeDraws(ByteReader& in) {
  std::vector<DrawLog> draws;
  for (std::uint64_t k = in.Count("draw count", kDrawLogBytes);
       in.Ok() && k > 0; --k) {
    DrawLog draw;
    draw.Draw = in.Fixed<sizeof(Digest)>("draw");
    // Stays packed, unlike a tally's first record, so that resolveDraws can order draws by
    // comparing plain numbers.
    draw.FirstRecord = in.U64("draw first place");
    if (draw.FirstRecord == 0) in.fail();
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

// Serves both IssueLog and IssuePrelude, which share these member names. It must read the fields
// in the order encodeIssueHead writes them.
template <typename Issue>
void decodeIssueHead(ByteReader& in, Issue* issue) {
  issue->IssueID = in.I64("issue");
  issue->FirstRecord = in.U64("issue first place");
  if (in.Ok() && issue->FirstRecord == 0) in.fail();
  // Key and list are copied into strings of the issue's own, so it does not depend on the input
  // bytes afterwards.
  issue->Key = std::string(in.Bytes("issue key"));
  // A key shorter than one Digest is refused; a longer one passes.
  if (in.Ok() && issue->Key.size() < sizeof(Digest)) in.fail();
  issue->RewardsText = std::string(in.Bytes("issue list"));
}

}  // namespace

// Takes the members one by one so that auditPart can encode its screens and tallies without first
// building a PartSums. Appends to `*out`, which should be empty, because the decoders look for the
// tag at the first byte.
void encodePartSums(
    const AuditReport::Counts& counts, std::uint64_t draws,
    const std::vector<UnlimitedTally>& tallies, const ScreenCounts& screens,
    const std::vector<std::pair<std::int64_t, PositionBins>>& at,
    std::string* out) {
  writeHeader(PartPiece::kSums, out);
  ByteWriter write(out);
  encodeCounts(counts, draws, write);
  write.U64(tallies.size());
  for (const UnlimitedTally& tally : tallies) {
    write.Fixed(tally.Fingerprint);
    write.Bytes(*tally.Text);
    write.U64(packPlace(tally.FirstRecord));
    write.U64(tally.Size);
    // Observed() must give exactly Size numbers, as the decoder reads that many and takes what
    // follows for the count of periods.
    for (std::uint64_t n : tally.Observed()) write.U64(n);
    write.U64(tally.Periods.size());
    // Periods are written as they stand, so they must already be in increasing order with at least
    // one draw each, or decodeHead refuses the sums.
    for (const PeriodDraws& period : tally.Periods) {
      write.U64(period.Period);
      write.U64(period.Draws);
      write.U64(packPlace(period.First));
    }
  }
  // No length is written before the screens, so the positions behind them can be reached only by
  // reading the screens through.
  screens.Encode(write);
  write.U64(at.size());
  for (const auto& [issueID, bins] : at) {
    write.I64(issueID);
    for (std::uint64_t n : bins) write.U64(n);
  }
}

std::string encodePartSums(const PartSums& sums) {
  std::string out;
  encodePartSums(sums.Counts, sums.UnlimitedDraws, sums.Tallies, sums.Screens,
                 sums.Positions, &out);
  return out;
}

Result<PartSums> decodePartSums(std::string_view bytes) {
  ByteReader in(bytes);
  PartSums sums;
  if (Status head = decodeHead(in, &sums); !head) return head.error();
  if (Status screens = decodeScreens(
          in, [&](ByteReader& r) { return sums.Screens.Decode(r); });
      !screens) {
    return screens.error();
  }
  if (Status tail = decodeTail(in, &sums); !tail) return tail.error();
  return sums;
}

Result<PartSums> decodePartSumsCounts(std::string_view bytes) {
  // Cuts the view to the header and counts, so tallies, screens and positions are neither read nor
  // checked, and stay empty in the result. Shorter input is no error for substr; the reads then
  // fail.
  ByteReader in(bytes.substr(0, kPartSumsCountBytes));
  PartSums sums;
  if (Status header = readHeader(PartPiece::kSums, in); !header) {
    return header.error();
  }
  decodeCounts(in, &sums);
  if (Status status = checked(PartPiece::kSums, in, false); !status) {
    return status.error();
  }
  return sums;
}

// The screens of `bytes` go into `*screens` and those of the returned sums stay as constructed. A
// bad tail is found only after the merge, so on failure the caller must drop `*screens` too.
Result<PartSums> decodePartSumsInto(std::string_view bytes,
                                    ScreenCounts* screens) {
  ByteReader in(bytes);
  PartSums sums;
  if (Status head = decodeHead(in, &sums); !head) return head.error();
  if (Status merged = decodeScreens(
          in, [&](ByteReader& r) { return screens->MergeEncoded(r); });
      !merged) {
    return merged.error();
  }
  if (Status tail = decodeTail(in, &sums); !tail) return tail.error();
  return sums;
}

std::string encodeLogs(const PartLogs& logs) {
  std::string bytes;
  writeHeader(PartPiece::kLogs, &bytes);
  ByteWriter out(&bytes);
  out.U64(logs.Issues.size());
  for (const IssueLog& issue : logs.Issues) {
    encodeIssueHead(issue.IssueID, issue.FirstRecord, issue.Key,
                    issue.RewardsText, out);
    out.U64(issue.PoolSize);
    out.U64(issue.Claims);
    // Others holds the claims made under keys other than the issue's own; resolveIssue needs them
    // because a later part's own key may not be the one the issue first had.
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
  if (Status header = readHeader(PartPiece::kLogs, in); !header) {
    return header.error();
  }
  PartLogs logs;
  for (std::uint64_t k = in.Count("issue count", kIssueLogLeastBytes);
       in.Ok() && k > 0; --k) {
    IssueLog issue;
    decodeIssueHead(in, &issue);
    issue.PoolSize = in.U64("issue pool size");
    issue.Claims = in.U64("issue claims");
    for (std::uint64_t o = in.Count("other key count", kOtherKeyLeastBytes);
         o > 0; --o) {
      // The key is read in a statement of its own because the order in which function arguments
      // are evaluated is not fixed, and the key must be read before its claims.
      std::string key(in.Bytes("other key"));
      issue.Others.emplace_back(std::move(key), in.U64("other key claims"));
    }
    issue.Slots = decodeSlots(in);
    logs.Issues.push_back(std::move(issue));
  }
  logs.Draws = decodeDraws(in);
  // Failures inside the loops surface here, and bytes left over fail as well.
  if (Status status = checked(PartPiece::kLogs, in, true); !status) {
    return status.error();
  }
  return logs;
}

std::string encodePrelude(const Prelude& prelude) {
  std::string bytes;
  writeHeader(PartPiece::kPrelude, &bytes);
  ByteWriter out(&bytes);
  out.U64(prelude.Issues.size());
  for (const IssuePrelude& issue : prelude.Issues) {
    encodeIssueHead(issue.IssueID, issue.FirstRecord, issue.Key,
                    issue.RewardsText, out);
    // resolveIssue caps these at 2, so five earlier claims are told as 2. Pool size and other
    // keys, which a log has, are not part of a prelude.
    out.U64(issue.Claims);
    encodeSlots(issue.Slots, out);
  }
  encodeDraws(prelude.Draws, out);
  return bytes;
}

// An empty string fails here for want of a tag, so auditPart skips the empty preludes that
// resolveBucket gives when there is nothing to tell.
Result<Prelude> decodePrelude(std::string_view bytes) {
  ByteReader in(bytes);
  if (Status header = readHeader(PartPiece::kPrelude, in); !header) {
    return header.error();
  }
  Prelude prelude;
  for (std::uint64_t k = in.Count("issue count", kIssuePreludeLeastBytes);
       in.Ok() && k > 0; --k) {
    IssuePrelude issue;
    decodeIssueHead(in, &issue);
    issue.Claims = in.U64("issue claims");
    issue.Slots = decodeSlots(in);
    prelude.Issues.push_back(std::move(issue));
  }
  prelude.Draws = decodeDraws(in);
  if (Status status = checked(PartPiece::kPrelude, in, true); !status) {
    return status.error();
  }
  return prelude;
}

std::string encodeCoverage(const CoverageList& issues) {
  std::string bytes;
  writeHeader(PartPiece::kCoverage, &bytes);
  ByteWriter write(&bytes);
  write.U64(issues.size());
  for (const auto& [first, issue] : issues) {
    // The packed place of the issue's first record goes along with it, so its position in the
    // ledgers is known without the logs.
    write.U64(first);
    write.I64(issue.IssueID);
    write.U64(issue.PoolSize);
    write.U64(issue.ClaimedSlots);
  }
  return bytes;
}

Result<CoverageList> decodeCoverage(std::string_view bytes) {
  ByteReader in(bytes);
  if (Status header = readHeader(PartPiece::kCoverage, in); !header) {
    return header.error();
  }
  CoverageList issues;
  // Only the form is checked: the order of issues, repeats, and ClaimedSlots against PoolSize are
  // left to the caller.
  for (std::uint64_t k = in.Count("issue count", kCoverageBytes); k > 0; --k) {
    const std::uint64_t first = in.U64("issue first place");
    IssueCoverage issue;
    issue.IssueID = in.I64("issue");
    issue.PoolSize = in.U64("issue pool size");
    issue.ClaimedSlots = in.U64("issue claimed slots");
    issues.emplace_back(first, issue);
  }
  if (Status status = checked(PartPiece::kCoverage, in, true); !status) {
    return status.error();
  }
  return issues;
}

}  // namespace lottery_verifier

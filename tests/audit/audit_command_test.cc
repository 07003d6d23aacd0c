// The lottery_audit binary end to end: exit statuses, standard input, gzip
// ledgers, unreadable ledgers, options and the summary.

#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/audit/audit_test_support.h"

namespace lottery_verifier {
namespace {

// Each test writes ledgers into its own temporary folder, runs the built binary on them as a
// separate process through audit(), and compares the exit status and both output streams, mostly
// byte for byte. The status is 0 when nothing is found, 1 when there are findings and 2 when an
// option or a ledger cannot be used. Findings are JSON lines on standard output, while the
// summary, faults and help go to standard error. The ledger lines defined first are shared by the
// tests and each end in a newline, so joining them gives a ledger whose line numbers can be
// counted from the order of the parts.
const std::string kSeed =
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc";
// SHA-256 of kSeed as text and of its 32 decoded bytes, from
// `printf %s SEED | sha256sum` and `printf %s SEED | xxd -r -p | sha256sum`.
const std::string kTextHash =
    "2865cac5efc1967b22598cf7ccfbfb998238f6b648483dbfaade476daec58c6d";
// Both hashes commit to the same seed, so a ledger carrying one of them passes under one setting
// of --seed-hash-of and is a commitment finding under the other.
const std::string kBytesHash =
    "a112fae474a40fd404433791abab837e094daa2b3e77f1cacf2287081325b4c0";
// Reward 3 and 101 are the draws' results, from Python's hmac module:
// hmac.new(bytes.fromhex(SEED), b"draw:issue:1001|user:888|salt:9753ab",
// "sha256") gives 73 modulo 160, in the range of reward 3.
const std::string kUnlimited =
    R"({"mode":"unlimited","seed":")" + kSeed +
    R"(","issue_id":1001,"user_id":888,"salt":"9753ab","weights":"1:10,2:50,3:100","reward_id":3,"seed_hash":")" +
    kTextHash + "\"}\n";
// The list makes a pool of 2 + 5 + 20 = 27 slots, and slot_index counts from 1. The line has no
// seed_hash, so it adds nothing to the summary's count of commitments checked.
const std::string kIchiban =
    R"({"mode":"ichiban","seed":")" + kSeed +
    R"(","issue_id":2005,"slot_index":10,"rewards":"101:2,102:5,103:20","reward_id":101})" +
    "\n";
// Slot 11 really holds reward 103, so this line gives exactly one finding, with expected 103 and
// claimed 999. The claimed reward is not on the list at all, and that is still reported as a
// mismatch.
const std::string kMismatch =
    R"({"mode":"ichiban","seed":")" + kSeed +
    R"(","issue_id":2005,"slot_index":11,"rewards":"101:2,102:5,103:20","reward_id":999})" +
    "\n";

// Packs the content as one complete gzip member. Empty content gives a valid member that holds no
// data, which one of the unreadable ledgers uses, and joined results form a file of several
// members.
std::string gzip(const std::string& content) {
  // compressBound allows for zlib's own wrapper of 6 bytes, while gzip's header and trailer take
  // 18. The 64 spare bytes cover the difference, so that a single deflate call can finish.
  std::string out(compressBound(content.size()) + 64, '\0');
  // The braces zero the allocator fields, which deflateInit2 reads; null there makes zlib use its
  // default allocator.
  z_stream stream{};
  // A window of 15 bits plus 16 asks zlib for the gzip wrapper in place of its own.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8,
               Z_DEFAULT_STRATEGY);
  // next_in may be declared without const, depending on how zlib is configured; deflate only reads
  // through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The unused end of the buffer must go: zero bytes after a member are trailing data to the
  // reader, as the zeros ledger in a later test shows.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A path in stdinPath is what the binary reads when its ledger argument is "-"; tests that name
// their ledgers leave it empty.
ProgramRun audit(const TempDir& dir, const std::vector<std::string>& args,
                 const std::string& stdinPath = "") {
  return runProgram(dir, LV_AUDIT_BINARY, args, stdinPath);
}

TEST(AuditCommand, ExitStatusSaysWhetherAnythingWasFound) {
  TempDir dir;
  const std::string clean =
      dir.Write("clean.jsonl", kUnlimited + "\n" + kIchiban);
  const std::string dirty = dir.Write("dirty.jsonl", kMismatch);
  // Lines of nothing but spaces, tabs and carriage returns hold no record, so this ledger has
  // nothing to report and the status is 0.
  const std::string empty = dir.Write("empty.jsonl", " \r\n\t\n");

  ProgramRun run = audit(dir, {"--quiet", clean});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(audit(dir, {"--quiet", empty}).Status, 0);

  // One dash or two introduce the same option. The first ledger adds no output, and the finding
  // names the file it came from, with lines counted from 1 in that file.
  run = audit(dir, {"-quiet", clean, dirty});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "{\"file\":\"" + dirty +
                         "\",\"line\":1,\"finding\":\"mismatch\",\"issue_id\":"
                         "2005,\"expected\":103,\"claimed\":999}\n");
  EXPECT_EQ(run.Err, "");

  // With --all a record without a finding gets an ok line, but ok lines do not count as something
  // found, so the status stays 0.
  run = audit(dir, {"--all", "--quiet", clean});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "{\"file\":\"" + clean +
                         "\",\"line\":1,\"finding\":\"ok\",\"issue_id\":1001,"
                         "\"reward_id\":3}\n{\"file\":\"" +
                         clean +
                         "\",\"line\":3,\"finding\":\"ok\",\"issue_id\":2005,"
                         "\"reward_id\":101}\n");
}

TEST(AuditCommand, ReadsStandardInputAndGzip) {
  TempDir dir;
  const std::string ledger = kIchiban + kMismatch + kUnlimited;
  const std::string plain = dir.Write("day.jsonl", ledger);
  const std::string packed = dir.Write("day.jsonl.gz", gzip(ledger));
  // Two gzip members one after the other read as one stream.
  const std::string members =
      dir.Write("members.gz", gzip(kIchiban + kMismatch) + gzip(kUnlimited));

  const ProgramRun direct = audit(dir, {"--all", "--quiet", plain});
  EXPECT_EQ(direct.Status, 1);
  // Findings carry the ledger's name as it was given. The output expected from every other way of
  // reading the same records is therefore the plain run's output with only that name replaced.
  auto renamed = [&](const std::string& name) {
    return std::regex_replace(direct.Out, std::regex(plain), name);
  };
  for (const std::string& name : {packed, members}) {
    SCOPED_TRACE(name);
    const ProgramRun run = audit(dir, {"--all", "--quiet", name});
    EXPECT_EQ(run.Out, renamed(name));
    EXPECT_EQ(run.Status, 1);
  }
  // Standard input is reported under the name "-", not under the path of the file that feeds it.
  const ProgramRun piped = audit(dir, {"--all", "--quiet", "-"}, plain);
  EXPECT_EQ(piped.Out, renamed("-"));
  EXPECT_EQ(piped.Status, 1);
}

// A gzip member of exactly `size` bytes holding kIchiban, brought to that
// size by the file name its header carries.
std::string memberOfSize(std::size_t size) {
  // Builds a member whose header stores the given name. The name is kept uncompressed, so each
  // added letter makes the member exactly one byte longer and leaves the packed data as it was.
  auto named = [](const std::string& name) {
    // The zeroed header has no extra field and no comment, so the name is the only part of it that
    // varies in length. zlib reads the name up to its zero byte, which c_str() supplies.
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name.c_str()));
    std::string out(1024 + name.size(), '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8,
                 Z_DEFAULT_STRATEGY);
    // This has to come after deflateInit2 and before the first deflate call, which writes the
    // header. zlib keeps only the pointer, so header and name must outlive that call.
    deflateSetHeader(&stream, &header);
    stream.next_in =
        reinterpret_cast<Bytef*>(const_cast<char*>(kIchiban.data()));
    stream.avail_in = static_cast<uInt>(kIchiban.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  };
  // The size of a member whose name has no letters, with the name's closing zero byte still
  // counted. If that were 200, a size of 262144 would need 261944 letters. A size below it would
  // wrap around in the subtraction that follows.
  const std::size_t unnamed = named("x").size() - 1;
  return named(std::string(size - unnamed, 'x'));
}

// The next member's magic bytes on either side of the reader's 256 KiB
// blocks: the second member's mismatch is read wherever they fall.
TEST(AuditCommand, GzipMembersMeetAnywhere) {
  TempDir dir;
  const std::size_t kBlock = std::size_t{1} << 18;
  // The second member starts at offset size. Its two magic bytes are the last two of the first
  // block for kBlock - 2, are split between blocks for kBlock - 1, open the second block for
  // kBlock, and start one byte into it for kBlock + 1.
  for (std::size_t size : {kBlock - 2, kBlock - 1, kBlock, kBlock + 1}) {
    SCOPED_TRACE(size);
    const std::string ledger =
        dir.Write("members.jsonl.gz", memberOfSize(size) + gzip(kMismatch));
    const ProgramRun run = audit(dir, {"--quiet", ledger});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "{\"file\":\"" + ledger +
                           "\",\"line\":2,\"finding\":\"mismatch\",\"issue_"
                           "id\":2005,\"expected\":103,\"claimed\":999}\n");
    EXPECT_EQ(run.Err, "");
  }
}

TEST(AuditCommand, UnreadableLedgersEndTheRunWithStatus2) {
  TempDir dir;
  const std::string dirty = dir.Write("dirty.jsonl", kMismatch);
  const std::string ledger = kIchiban + kMismatch + kUnlimited;
  const std::string gz = gzip(ledger);
  // A gzip trailer is 8 bytes, so dropping 12 also removes the last 4 bytes of compressed data,
  // and the input ends inside the deflate stream itself.
  const std::string cut =
      dir.Write("cut.jsonl.gz", gz.substr(0, gz.size() - 12));
  const std::string notGzip = dir.Write("plain.gz", ledger);
  const std::string empty = dir.Write("empty.gz", "");
  // The trailer's CRC-32 with one bit changed.
  std::string badCheck = gz;
  // The trailer holds the CRC-32 and then the length, 4 bytes each, so size() - 8 is the first
  // byte of the checksum. The length still agrees, and only the checksum can fail.
  badCheck[badCheck.size() - 8] ^= 1;
  const std::string corrupt = dir.Write("check.jsonl.gz", badCheck);
  // What follows the last member is read, not passed over: plain lines (a
  // mismatch), padding, or one byte of a member's magic.
  const std::string gzipThenPlain =
      dir.Write("then-plain.jsonl.gz", gzip(kIchiban) + kMismatch);
  const std::string membersThenPlain = dir.Write(
      "members-then-plain.jsonl.gz", gzip(kIchiban) + gzip("") + kMismatch);
  const std::string zeros =
      dir.Write("zeros.jsonl.gz", gz + std::string(512, '\0'));
  const std::string halfMagic = dir.Write("half.jsonl.gz", gz + "\x1f");
  // A next member with the magic bytes, then no valid header.
  const std::string badMember =
      dir.Write("bad-member.jsonl.gz", gz + "\x1f\x8b\x63junk");
  // Path only gives the name and nothing is written there, so opening is the step that fails.
  const std::string missing = dir.Path("day1.jsonl");
  const std::string finding = "{\"file\":\"" + dirty +
                              "\",\"line\":1,\"finding\":\"mismatch\","
                              "\"issue_id\":2005,\"expected\":103,"
                              "\"claimed\":999}\n";
  struct Case {
    std::string ledger;
    std::string message;
  };
  // The first word tells the failing step: a missing file fails at open, while a folder opens and
  // fails at read. A plain ledger named .gz is refused and not read as text. In badMember the byte
  // after the magic is 0x63, where gzip defines only method 8.
  const Case cases[] = {
      {missing, "open " + missing + ": no such file or directory"},
      {dir.Path(""), "read " + dir.Path("") + ": is a directory"},
      {cut, "read " + cut + ": unexpected end of file"},
      {notGzip, "read " + notGzip + ": not in gzip format"},
      {empty, "read " + empty + ": not in gzip format"},
      {corrupt, "read " + corrupt + ": incorrect data check"},
      {badMember, "read " + badMember + ": unknown compression method"},
      {gzipThenPlain,
       "read " + gzipThenPlain + ": trailing data after gzip stream"},
      {membersThenPlain,
       "read " + membersThenPlain + ": trailing data after gzip stream"},
      {zeros, "read " + zeros + ": trailing data after gzip stream"},
      {halfMagic, "read " + halfMagic + ": trailing data after gzip stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ledger);
    // Findings written before the failure stay written; later ledgers are
    // not read.
    const ProgramRun run = audit(dir, {"--quiet", dirty, c.ledger, dirty});
    EXPECT_EQ(run.Status, 2);
    // Only the start is compared, because several of these ledgers hold readable records,
    // including a mismatch, before the point of failure and may add findings of their own.
    EXPECT_TRUE(run.Out.starts_with(finding)) << run.Out;
    // The message is the whole of standard error, and --quiet does not silence it.
    EXPECT_EQ(run.Err, "lottery_audit: " + c.message + "\n");
  }
}

// The value is quoted exactly as typed, so the case " 1G" must show its leading space.
std::string memoryFault(const std::string& value) {
  return "invalid value \"" + value +
         "\" for flag -memory: must be a number of bytes, with an optional K, "
         "M or G suffix\n";
}

TEST(AuditCommand, OptionFaultsExitWith2AndTheListing) {
  TempDir dir;
  const std::string listing =
      "Usage of lottery_audit:\n"
      "  -all\n"
      "    \tAlso write an ok finding for each record with none\n"
      "  -alpha string\n"
      "    \tChance of any statistical finding on a fair ledger, at most "
      "(default 0.001)\n"
      "  -charts string\n"
      "    \tWrite what the screens counted, for charts, to this file (JSON "
      "Lines): each list's windows and slot positions, each player's top "
      "outcomes\n"
      "  -disclosed string\n"
      "    \tCompare the rates disclosed in this JSON file with the exact "
      "odds\n"
      "  -memory string\n"
      "    \tMost bytes of ichiban tables kept between batches, with an "
      "optional K, M or G suffix (default 1G)\n"
      "  -odds string\n"
      "    \tWrite the exact odds of each weight list to this file (JSON "
      "Lines)\n"
      "  -quiet\n"
      "    \tLeave out the summary\n"
      "  -rate-tolerance string\n"
      "    \tHow much further a disclosed rate may be from the exact one "
      "than half a unit of its last digit (default 0)\n"
      "  -screens string\n"
      "    \tStatistical screens to run, separated by commas (default all: "
      "odds-deviation, lucky-user, withheld-top, slot-position, odds-drift, "
      "pity-pattern, top-absence, stake-dependence)\n"
      "  -seed-hash-of string\n"
      "    \tWhat seed_hash commits to: text (the seed as written, default) "
      "or bytes (the decoded seed)\n"
      "  -window string\n"
      "    \tLength of the odds-drift windows by time, with a unit s, m, h, d "
      "or w (default 7d)\n"
      "  -window-draws string\n"
      "    \tLines of a ledger per odds-drift window when draws have no time "
      "(default 10000)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-h"}, 0, listing},
      {{"--help", "x.jsonl"}, 0, listing},
      {{},
       2,
       "no ledger given: name one or more files, or - for standard input\n" +
           listing},
      {{"--quiet"},
       2,
       "no ledger given: name one or more files, or - for standard input\n" +
           listing},
      {{"--verbose", "x"},
       2,
       "flag provided but not defined: -verbose\n" + listing},
      {{"--seed-hash-of=hex", "x"},
       2,
       "invalid value \"hex\" for flag -seed-hash-of: must be text or bytes\n" +
           listing},
      {{"--seed-hash-of"},
       2,
       "flag needs an argument: -seed-hash-of\n" + listing},
      {{"--all=maybe", "x"},
       2,
       "invalid boolean value \"maybe\" for -all: parse error\n" + listing},
      {{"--alpha=1.5", "x"},
       2,
       "invalid value \"1.5\" for flag -alpha: must be a number from 0 to "
       "1\n" +
           listing},
      {{"--alpha", "0.01x", "x"},
       2,
       "invalid value \"0.01x\" for flag -alpha: must be a number from 0 to "
       "1\n" +
           listing},
      {{"--rate-tolerance=-1e-6", "x"},
       2,
       "invalid value \"-1e-6\" for flag -rate-tolerance: must be a number "
       "from 0 to 1\n" +
           listing},
      {{"--rate-tolerance=nan", "x"},
       2,
       "invalid value \"nan\" for flag -rate-tolerance: must be a number "
       "from 0 to 1\n" +
           listing},
      {{"--memory=1T", "x"}, 2, memoryFault("1T") + listing},
      {{"--memory=256m", "x"}, 2, memoryFault("256m") + listing},
      {{"--memory", "G", "x"}, 2, memoryFault("G") + listing},
      {{"--memory=-1", "x"}, 2, memoryFault("-1") + listing},
      {{"--memory=1.5G", "x"}, 2, memoryFault("1.5G") + listing},
      {{"--memory= 1G", "x"}, 2, memoryFault(" 1G") + listing},
      // 2^34 G is 2^64 bytes, one past the largest.
      {{"--memory=17179869184G", "x"},
       2,
       memoryFault("17179869184G") + listing},
      {{"--memory=18446744073709551616", "x"},
       2,
       memoryFault("18446744073709551616") + listing},
  };
  const std::string screens =
      "must name screens from odds-deviation, lucky-user, withheld-top, "
      "slot-position, odds-drift, pity-pattern, top-absence, stake-dependence, "
      "separated by commas\n";
  const std::string window =
      "must be a positive whole number with a unit: s, m, h, d or w\n";
  const Case screenCases[] = {
      {{"--screens=lucky", "x"},
       2,
       "invalid value \"lucky\" for flag -screens: " + screens + listing},
      {{"--screens=lucky-user,", "x"},
       2,
       "invalid value \"lucky-user,\" for flag -screens: " + screens + listing},
      {{"--screens=Lucky-User", "x"},
       2,
       "invalid value \"Lucky-User\" for flag -screens: " + screens + listing},
      {{"--window=7", "x"},
       2,
       "invalid value \"7\" for flag -window: " + window + listing},
      {{"--window=0d", "x"},
       2,
       "invalid value \"0d\" for flag -window: " + window + listing},
      {{"--window=1.5d", "x"},
       2,
       "invalid value \"1.5d\" for flag -window: " + window + listing},
      {{"--window=-1d", "x"},
       2,
       "invalid value \"-1d\" for flag -window: " + window + listing},
      // 2^63 / 604800 weeks and one more overflow 64 bits of seconds.
      {{"--window=15250284452472w", "x"},
       2,
       "invalid value \"15250284452472w\" for flag -window: " + window +
           listing},
      {{"--window-draws=0", "x"},
       2,
       "invalid value \"0\" for flag -window-draws: must be a positive whole "
       "number\n" +
           listing},
      {{"--window-draws=1e4", "x"},
       2,
       "invalid value \"1e4\" for flag -window-draws: must be a positive "
       "whole number\n" +
           listing},
  };
  for (const Case& c : screenCases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramRun run = audit(dir, c.args);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, c.err);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const ProgramRun run = audit(dir, c.args);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, c.err);
  }
}

// An option given with an empty value is a fault of that option, never
// the option left out; only --screens= has a meaning: no screen.
TEST(AuditCommand, EmptyOptionValuesAreFaults) {
  TempDir dir;
  const std::string ledger =
      std::string(LV_SOURCE_DIR) + "/examples/odds_ledger.jsonl";
  const ProgramRun help = audit(dir, {"-h"});
  ASSERT_EQ(help.Status, 0);
  const std::string file = "must name a file\n";
  const std::string number = "must be a number from 0 to 1\n";
  const std::pair<std::string, std::string> cases[] = {
      {"alpha", number},
      {"rate-tolerance", number},
      {"odds", file},
      {"charts", file},
      {"disclosed", file},
      {"window",
       "must be a positive whole number with a unit: s, m, h, d or w\n"},
      {"window-draws", "must be a positive whole number\n"},
      {"memory",
       "must be a number of bytes, with an optional K, M or G suffix\n"},
      {"seed-hash-of", "must be text or bytes\n"},
  };
  for (const auto& [name, rule] : cases) {
    const std::string want =
        "invalid value \"\" for flag -" + name + ": " + rule + help.Err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--" + name + "=", ledger},
          std::vector<std::string>{"-" + name, "", ledger}}) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      const ProgramRun run = audit(dir, args);
      EXPECT_EQ(run.Status, 2);
      EXPECT_EQ(run.Out, "");
      EXPECT_EQ(run.Err, want);
    }
  }
  // The ledger's weight list is tested by several screens; none of them
  // runs with --screens=.
  const std::string tests = "lottery_audit: 0 statistical tests,";
  const ProgramRun none = audit(dir, {"--screens=", ledger});
  EXPECT_EQ(none.Status, 0) << none.Err;
  EXPECT_NE(none.Err.find(tests), std::string::npos) << none.Err;
  const ProgramRun all = audit(dir, {ledger});
  EXPECT_EQ(all.Status, 0) << all.Err;
  EXPECT_EQ(all.Err.find(tests), std::string::npos) << all.Err;
}

TEST(AuditCommand, SeedHashOfBytesAndFlagValues) {
  TempDir dir;
  std::string bytesHashed = kUnlimited;
  // find must succeed here, since replace throws when given npos as its position. Both hashes are
  // 64 digits, so the rest of the line does not move.
  bytesHashed.replace(bytesHashed.find(kTextHash), kTextHash.size(),
                      kBytesHash);
  const std::string text = dir.Write("text.jsonl", kUnlimited);
  const std::string bytes = dir.Write("bytes.jsonl", bytesHashed);
  EXPECT_EQ(audit(dir, {"-quiet", text}).Status, 0);
  EXPECT_EQ(audit(dir, {"-quiet", "--seed-hash-of=text", text}).Status, 0);
  EXPECT_EQ(audit(dir, {"-quiet", "--seed-hash-of", "bytes", bytes}).Status, 0);
  // The hash of the text is held against the hash of the decoded bytes. The reward is still right,
  // so the commitment is the only finding.
  const ProgramRun run = audit(dir, {"-quiet", "-seed-hash-of=bytes", text});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "{\"file\":\"" + text +
                         "\",\"line\":1,\"finding\":\"commitment\","
                         "\"issue_id\":1001,\"seed_hash\":\"" +
                         kTextHash + "\",\"computed\":\"" + kBytesHash +
                         "\"}\n");
  // --quiet=false keeps the summary; --all=0 leaves the ok findings out.
  const ProgramRun loud = audit(dir, {"--quiet=false", "--all=0", text});
  EXPECT_EQ(loud.Out, "");
  EXPECT_TRUE(loud.Err.starts_with("lottery_audit: 1 records")) << loud.Err;
}

// Claims of four issues in three batches (a line of 5 MiB of blanks ends
// each), audited with every table kept, with one small table kept, and
// with none: the large pool's table (70,000 bytes) is built, used and
// dropped in each batch, the small ones are dropped and built again, and
// every reward stays the same. The rewards come from Python's hmac module:
// the shuffle of bench/make_ledger.py's table() with bytes.fromhex(kSeed),
// the issue and the list, read at position slot_index - 1. The last claim
// is planted wrong (slot 778 of issue 7002 holds reward 1).
TEST(AuditCommand, MemoryBoundsTheTablesKeptNotTheRewards) {
  struct Claim {
    int issue, slot, reward;
  };
  const std::vector<std::vector<Claim>> batches = {
      {{7001, 1, 3}, {7002, 2, 2}, {7003, 3, 2}, {7004, 1, 2}},
      {{7001, 500, 3}, {7002, 1000, 3}, {7004, 35000, 2}, {7004, 70000, 3}},
      {{7003, 999, 2}, {7001, 777, 2}, {7004, 12345, 3}, {7002, 778, 3}},
  };
  std::string ledger;
  for (const std::vector<Claim>& batch : batches) {
    for (const Claim& claim : batch) {
      ledger += R"({"mode":"ichiban","seed":")" + kSeed + R"(","issue_id":)" +
                std::to_string(claim.issue) + R"(,"slot_index":)" +
                std::to_string(claim.slot) + R"(,"rewards":")" +
                (claim.issue == 7004 ? "1:10000,2:20000,3:40000"
                                     : "1:100,2:300,3:600") +
                R"(","reward_id":)" + std::to_string(claim.reward) + "}\n";
    }
    ledger += std::string(5 << 20, ' ') + "\n";
  }
  TempDir dir;
  const std::string path = dir.Write("pools.jsonl", ledger);
  // A table takes one byte a slot: 1,000 for issues 7001 to 7003 and 70,000 for 7004. 1G holds
  // them all, 1500 and 1K have room for one small table but not two, and 0 keeps none.
  for (const std::string memory : {"1G", "1500", "1K", "0"}) {
    SCOPED_TRACE(memory);
    const ProgramRun run = audit(dir, {"--quiet", "--memory=" + memory, path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "{\"file\":\"" + path +
                           "\",\"line\":14,\"finding\":\"mismatch\","
                           "\"issue_id\":7002,\"expected\":1,\"claimed\":3}\n");
    EXPECT_EQ(run.Err, "");
  }
}

// The README's example: known answers from Python's hmac module (the
// rewards of slots 1, 10 and 11 of issue 2005 are 103, 101 and 103; users
// 888 and 889 of issue 1001 draw rewards 3 and 1, user 888 of issue 1002
// reward 9), so only the claim of slot 11 is a mismatch.
TEST(AuditCommand, ShippedExampleHasOnePlantedMismatch) {
  TempDir dir;
  // The shell changes to the source folder first, so that the ledger can be given by its relative
  // path and the finding shows that same path wherever the test runs.
  const ProgramRun run =
      runProgram(dir, "/bin/sh",
                 {"-c", "cd " + shellQuote(LV_SOURCE_DIR) + " && " +
                            shellQuote(LV_AUDIT_BINARY) +
                            " --quiet examples/ledger.jsonl"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out,
            "{\"file\":\"examples/ledger.jsonl\",\"line\":5,\"finding\":"
            "\"mismatch\",\"issue_id\":2005,\"expected\":103,\"claimed\":101}"
            "\n");
}

// A line longer than any receipt is reported and passed over without
// being held whole; the lines after it keep their numbers.
TEST(AuditCommand, LinesOverTheReceiptLimitArePassedOver) {
  TempDir dir;
  std::string ledger = kIchiban;
  // These blanks alone are one byte over the limit of 67108864, and the "{}" after them ends the
  // same line.
  ledger.append(64 * 1024 * 1024 + 1, ' ');
  ledger += "{}\n" + kUnlimited;
  const std::string path = dir.Write("long.jsonl", ledger);
  ledger.clear();
  // The same line first in the ledger, and longer than the read buffer.
  std::string longer(80 * 1024 * 1024, ' ');
  const std::string first =
      dir.Write("longer.jsonl", longer + "\n" + kUnlimited);
  longer.clear();
  const ProgramRun firstRun = audit(dir, {"--quiet", first});
  EXPECT_EQ(firstRun.Status, 1);
  // This long line is blank throughout, yet it is reported where a shorter blank line is skipped,
  // so the length counts before the content does.
  EXPECT_EQ(firstRun.Out,
            "{\"file\":\"" + first +
                "\",\"line\":1,\"finding\":\"invalid\",\"message\":"
                "\"Error reading file: line is larger than the "
                "limit of 67108864 bytes\"}\n");
  const ProgramRun run = audit(dir, {"--all", "--quiet", path});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out,
            "{\"file\":\"" + path +
                "\",\"line\":1,\"finding\":\"ok\",\"issue_id\":2005,"
                "\"reward_id\":101}\n{\"file\":\"" +
                path +
                "\",\"line\":2,\"finding\":\"invalid\",\"message\":\"Error "
                "reading file: line is larger than the limit of 67108864 "
                "bytes\"}\n{\"file\":\"" +
                path +
                "\",\"line\":3,\"finding\":\"ok\",\"issue_id\":1001,"
                "\"reward_id\":3}\n");
}

TEST(AuditCommand, SummaryCountsEveryFinding) {
  TempDir dir;
  const std::string ledger = dir.Write(
      "day.jsonl", kUnlimited + kIchiban + kMismatch + kIchiban + "{\n");
  const ProgramRun run = audit(dir, {ledger});
  EXPECT_EQ(run.Status, 1);
  const std::vector<std::string> lines = splitLines(run.Err);
  ASSERT_EQ(lines.size(), 11u) << run.Err;
  EXPECT_EQ(lines[0],
            "lottery_audit: 5 records in 1 ledger: 1 invalid, 1 mismatch, 0 "
            "commitment, 1 duplicate-slot, 0 conflicting-issue, 0 "
            "repeated-draw, 0 odds-deviation, 0 withheld-top, 0 "
            "slot-position, 0 odds-drift, 0 top-absence, 0 pity-pattern, 0 "
            "stake-dependence, 0 disclosure-mismatch, 0 undisclosed-table, 0 "
            "lucky-user, 2 ok");
  EXPECT_EQ(lines[1],
            "lottery_audit: 1 ichiban issues, 1 unlimited draws, 1 "
            "commitments checked");
  // Issue 2005: a pool of 2 + 5 + 20 slots; slot 10 claimed twice, 11 once.
  EXPECT_EQ(lines[2], "lottery_audit: ichiban pools: 27 slots, 2 claimed");
  EXPECT_EQ(lines[3], "lottery_audit: issue 2005: 2 of 27 slots claimed");
  // withheld-top of the weight list and of the pool, top-absence of the
  // weight list and lucky-user of the player who drew: none can reach the
  // level with one draw or two claims (one draw of top probability 1/16
  // gives no p-value below 1/16). The other screens have data but too
  // little for a test, and say so.
  EXPECT_EQ(lines[4],
            "lottery_audit: 4 statistical tests, 4 left out as unable to reach "
            "the level, the others adjusted together by Holm's method with "
            "Tarone's refinement at alpha 0.001");
  EXPECT_EQ(lines[5],
            "lottery_audit: odds-deviation not run: no list has enough draws "
            "for a chi-square test");
  EXPECT_EQ(lines[6],
            "lottery_audit: slot-position not run: no pool's tables hold "
            "enough top prizes for a chi-square test");
  EXPECT_EQ(lines[7],
            "lottery_audit: odds-drift not run: no list has enough draws in "
            "two windows for a chi-square test");
  EXPECT_EQ(lines[8],
            "lottery_audit: pity-pattern not run: no list expects enough top "
            "outcomes for a test of the gaps");
  EXPECT_EQ(lines[9],
            "lottery_audit: stake-dependence not run: no unlimited draw has a "
            "stake");
  EXPECT_TRUE(std::regex_match(
      lines[10],
      std::regex(R"(lottery_audit: [0-9]+\.[0-9]{3} s, [0-9]+ records/s)")))
      << lines[9];
}

TEST(AuditCommand, SummaryListsTheFirstTenPools) {
  TempDir dir;
  std::string ledger;
  for (int issue = 3001; issue <= 3012; ++issue) {
    ledger += R"({"mode":"ichiban","seed":")" + kSeed + R"(","issue_id":)" +
              std::to_string(issue) + R"(,"slot_index":)" +
              std::to_string(issue - 3000) +
              R"(,"rewards":"101:2,102:5,103:20"})" + "\n";
  }
  // A second claim of issue 3003's slot counts once.
  ledger +=
      R"({"mode":"ichiban","seed":")" + kSeed +
      R"(","issue_id":3003,"slot_index":3,"rewards":"101:2,102:5,103:20"})" +
      "\n";
  const ProgramRun run = audit(dir, {dir.Write("pools.jsonl", ledger)});
  EXPECT_EQ(run.Status, 1);
  const std::vector<std::string> lines = splitLines(run.Err);
  ASSERT_EQ(lines.size(), 22u) << run.Err;
  EXPECT_EQ(lines[2], "lottery_audit: ichiban pools: 324 slots, 12 claimed");
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(lines[3 + k], "lottery_audit: issue " + std::to_string(3001 + k) +
                                ": 1 of 27 slots claimed");
  }
  EXPECT_EQ(lines[13], "lottery_audit: 2 more ichiban issues");
  // The screens that have nothing to read, or too little, say so. The
  // pool's withheld-top cannot reach the level with 12 claims.
  EXPECT_EQ(lines[14],
            "lottery_audit: 2 statistical tests, 1 left out as unable to reach "
            "the level, the others adjusted together by Holm's method with "
            "Tarone's refinement at alpha 0.001");
  EXPECT_EQ(lines[15],
            "lottery_audit: lucky-user not run: no record names a user_id");
  EXPECT_EQ(lines[16],
            "lottery_audit: slot-position not run: no pool's tables hold "
            "enough top prizes for a chi-square test");
  EXPECT_EQ(lines[17], "lottery_audit: odds-drift not run: no unlimited draws");
  EXPECT_EQ(lines[18],
            "lottery_audit: pity-pattern not run: no unlimited draws");
  EXPECT_EQ(lines[19],
            "lottery_audit: top-absence not run: no unlimited draws");
  EXPECT_EQ(lines[20],
            "lottery_audit: stake-dependence not run: no unlimited draws");
}

// Issues of a 100-slot pool, one claim each, their tables built: a tenth
// of the slots expects issues * tops / 10 top prizes. Fifty issues of one
// top expect exactly 5 in each tenth (0.1 fifty times in floating point
// would give 4.999999999999998), enough for a chi-square test of 10 cells
// (df 9); with fewer, the screen says it could not test.
TEST(AuditCommand, SlotPositionCountsExpectationsExactly) {
  struct Case {
    int issues;
    std::string rewards;
    bool tested;
  };
  const Case cases[] = {
      {50, "101:Top:1,102:Rest:99", true},
      {25, "101:Top:2,102:Rest:98", true},
      {49, "101:Top:1,102:Rest:99", false},
      {24, "101:Top:2,102:Rest:98", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.issues);
    TempDir dir;
    std::string ledger;
    for (int issue = 0; issue < c.issues; ++issue) {
      ledger += R"({"mode":"ichiban","seed":")" + kSeed + R"(","issue_id":)" +
                std::to_string(5001 + issue) +
                R"(,"slot_index":1,"rewards":")" + c.rewards + "\"}\n";
    }
    const ProgramRun run = audit(
        dir, {"--screens=slot-position", dir.Write("pools.jsonl", ledger)});
    const std::vector<std::string> lines = splitLines(run.Err);
    ASSERT_GE(lines.size(), 3u) << run.Err;
    const std::string family =
        c.tested ? "1 statistical test" : "0 statistical tests";
    EXPECT_EQ(lines[lines.size() - 3 + (c.tested ? 1 : 0)],
              "lottery_audit: " + family +
                  ", 0 left out as unable to reach the level, the others "
                  "adjusted together by Holm's method with Tarone's "
                  "refinement at alpha 0.001")
        << run.Err;
    if (!c.tested) {
      EXPECT_EQ(lines[lines.size() - 2],
                "lottery_audit: slot-position not run: no pool's tables hold "
                "enough top prizes for a chi-square test");
    }
  }
}

}  // namespace
}  // namespace lottery_verifier

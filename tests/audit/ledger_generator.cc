/*
 * Builds two ledgers of lottery records in memory, together with the text of the findings an audit
 * of them is expected to give. One random engine, started from the caller's seed, drives the whole
 * run: clean records are made, shuffled and split between the first and the second ledger, and
 * then a fixed table of plants appends its records to the second. The builder numbers the lines as
 * they are written, and the places it returns go into the expected findings. Clean records have to
 * come first, since many plants repeat or contradict one of them and name its file and line.
 */
#include "tests/audit/ledger_generator.h"

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <utility>

#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

// Defined ahead of the pools, which copy these strings: objects in one source file are initialized
// in the order of their definitions. The seeds differ in length and letter case, and a plant
// decodes the first one by pairs of digits, so it needs an even count of hexadecimal digits.
const std::string kSeeds[] = {
    "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc",
    "0123456789abcdef0123456789abcdef",
    "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789",
};
const std::string kWeights[] = {"1:10,2:50,3:100", "7:Gold:1,8:Silver:5,9:94",
                                "1:1"};

// An ichiban issue of the clean records; the last `held` slots are left
// for the plants.
struct Pool {
  // Keys the slots and first records kept for the plants, which also write 2001 to 2004 as
  // literals in their expected findings.
  std::int64_t IssueID;
  std::string Seed;
  std::string Rewards;
  // Written by hand, so it must equal the sum of the counts in Rewards: for issue 2001, 2 + 5 + 20
  // = 27.
  std::uint64_t Slots;
  // Clean claims cover slots 1 to Slots - Held. With 27 slots and 2 held, 1 to 25 are claimed, and
  // 26 and 27 stay free.
  std::uint64_t Held;
};

std::string hundredThousandSlots() { return "1:Top:1,2:99999"; }

// One slot for each of 300 rewards. The list ends in a comma, so its last entry is empty.
std::string threeHundredEntries() {
  std::string list;
  for (int id = 1; id <= 300; ++id) list += std::to_string(id) + ":1,";
  return list;
}

// Plants pick pools by position and slots by number, so reordering these rows or changing a size
// or a held count means going through the plants too. Clean claims come to 25 + 12 + 299 + 1 =
// 337.
const Pool kPools[] = {
    {2001, kSeeds[0], "101:2,102:5,103:20", 27, 2},
    {2002, kSeeds[1], "1:Gold:1,2:Silver:3,3:10", 14, 2},
    {2003, kSeeds[2], threeHundredEntries(), 300, 1},
    {2004, kSeeds[0], hundredThousandSlots(), 100000, 99999},
};

// Hashes the bytes as given and returns 64 lower-case digits, high half of each byte first.
// Passing a seed's hexadecimal text therefore hashes its characters, not the bytes they spell.
std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(),
             nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned k = 0; k < length; ++k) {
    hex += kHex[digest[k] >> 4];
    hex += kHex[digest[k] & 15];
  }
  return hex;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(c));
  return text;
}

// Adds the quotes and escapes nothing, so the text, file names included, must hold no quote,
// backslash or control character.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A record's members, written in this order when set.
struct Fields {
  std::string Mode, Seed;
  std::int64_t IssueID = 0, UserID = 0, SlotIndex = 0;
  std::string Salt, Weights, Rewards;
  // Goes into the line without added quotes: "5" becomes a number, while a value that carries its
  // own quotes becomes a JSON string. When unset, the member is left out and the record claims no
  // reward.
  std::optional<std::string> RewardID;  // as written
  std::optional<std::string> SeedHash;

  std::string Line() const {
    std::string line = "{\"mode\":" + quoted(Mode) +
                       ",\"seed\":" + quoted(Seed) +
                       ",\"issue_id\":" + std::to_string(IssueID);
    // The mode decides which members are written, so a slot set on an unlimited draw, or a user on
    // an ichiban one, never reaches the line.
    if (Mode == "unlimited") {
      line += ",\"user_id\":" + std::to_string(UserID) +
              ",\"salt\":" + quoted(Salt) + ",\"weights\":" + quoted(Weights);
    } else {
      line += ",\"slot_index\":" + std::to_string(SlotIndex) +
              ",\"rewards\":" + quoted(Rewards);
    }
    if (RewardID) line += ",\"reward_id\":" + *RewardID;
    if (SeedHash) line += ",\"seed_hash\":" + quoted(*SeedHash);
    return line + "}";
  }

  // Recomputes the reward with the verifier's own functions from the record's present seed and
  // list. A plant that changes either must do so before asking, and then gets the reward that fits
  // the changed record. RewardID and SeedHash play no part.
  std::int64_t Expected() const {
    if (Mode == "unlimited") {
      return VerifyUnlimited(Seed, IssueID, UserID, Salt,
                             ParseRewardsString(Weights))
          .RewardID;
    }
    return VerifyIchiban(Seed, IssueID, SlotIndex, ParseRewardsString(Rewards))
        .RewardID;
  }
};

Fields draw(std::string mode, std::string seed, std::int64_t issueID,
            std::int64_t userID = 0) {
  Fields f;
  f.Mode = std::move(mode);
  f.Seed = std::move(seed);
  f.IssueID = issueID;
  f.UserID = userID;
  return f;
}

struct Place {
  std::size_t File = 0;
  // Counted from 1, with blank lines included.
  std::uint64_t Line = 0;
};

class Builder {
 public:
  Builder(const std::vector<std::string>& names, std::uint64_t seed)
      : names_(names),
        contents_(names.size()),
        lines_(names.size()),
        random_(seed) {}

  Place Add(std::size_t file, const std::string& line) {
    ++records_;
    // Now and then a blank line before, or a carriage return after.
    if (random_() % 40 == 0) append(file, random_() % 2 ? "  \t" : "\r");
    append(file, random_() % 25 == 0 ? line + "\r" : line);
    return Place{file, lines_[file]};
  }

  // Leaves the JSON object open: Member adds further members, each starting with its own comma,
  // and Expect closes it. Findings are plain text, so the order in which members are joined is
  // part of what is expected.
  std::string Head(Place at, std::string_view finding) const {
    return "{\"file\":" + quoted(names_[at.File]) +
           ",\"line\":" + std::to_string(at.Line) + ",\"finding\":\"" +
           std::string(finding) + "\"";
  }
  static std::string Member(std::string_view key, std::int64_t value) {
    return ",\"" + std::string(key) + "\":" + std::to_string(value);
  }
  static std::string Member(std::string_view key, const std::string& value) {
    return ",\"" + std::string(key) + "\":" + quoted(value);
  }
  std::string FirstRecordMembers(Place first) const {
    return Member("first_file", names_[first.File]) +
           Member("first_line", static_cast<std::int64_t>(first.Line));
  }

  // Call it in ledger order, with a record's findings one after another. Only the last flagged
  // place is compared, so three findings on one line count as one flagged record, but returning to
  // an earlier line would count it twice. Where a record has several, the plants give them in the
  // order mismatch, commitment, duplicate-slot, conflicting-issue.
  void Expect(const std::string& finding, Place at) {
    findings_ += finding + "}\n";
    if (flagged_.empty() || flagged_.back().first != at.File ||
        flagged_.back().second != at.Line) {
      flagged_.emplace_back(at.File, at.Line);
    }
  }

  std::mt19937_64& Random() { return random_; }

  // The last value is the number of records without a finding: all records less the flagged ones,
  // however many findings each of those has.
  GeneratedAudit Finish() {
    return GeneratedAudit{contents_, findings_, records_,
                          records_ - flagged_.size()};
  }

 private:
  void append(std::size_t file, const std::string& line) {
    contents_[file] += line + "\n";
    ++lines_[file];
  }

  // A reference, so the caller's vector must outlive the builder. The contents and line counts
  // have one element per name, and a file index must stay below that number.
  const std::vector<std::string>& names_;
  std::vector<std::string> contents_;
  std::vector<std::uint64_t> lines_;
  std::mt19937_64 random_;
  std::string findings_;
  // File and line of each record with at least one finding, in the order they were expected.
  std::vector<std::pair<std::size_t, std::uint64_t>> flagged_;
  std::uint64_t records_ = 0;
};

// Gives two digits per byte, so the length is always even, as a salt needs.
std::string hexBytes(std::mt19937_64& random, int bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (int k = 0; k < 2 * bytes; ++k) hex += kHex[random() % 16];
  return hex;
}

// The clean records, shuffled, and where each landed.
struct Clean {
  std::vector<Fields> Unlimited;
  // Runs parallel to Unlimited: the same index gives a draw and its place.
  std::vector<Place> UnlimitedAt;
  // Keyed by issue and slot, as Claim is, so a plant can copy a clean claim and name the place it
  // repeats.
  std::map<std::pair<std::int64_t, std::int64_t>, Place> ClaimAt;
  std::map<std::int64_t, Place> IssueFirstRecord;
  std::map<std::pair<std::int64_t, std::int64_t>, Fields> Claim;
};

// Makes all 337 ichiban claims whatever the count, then adds unlimited draws until there are count
// records in total. The plants read the fourth unlimited draw and the last, so count must be at
// least 341.
Clean addClean(Builder& b, int count) {
  std::vector<Fields> records;
  for (const Pool& pool : kPools) {
    for (std::uint64_t slot = 1; slot <= pool.Slots - pool.Held; ++slot) {
      Fields f = draw("ichiban", pool.Seed, pool.IssueID);
      f.SlotIndex = static_cast<std::int64_t>(slot);
      f.Rewards = pool.Rewards;
      records.push_back(f);
    }
  }
  // Each draw gets a new user, counting up from 1, so no clean draw repeats another. The plants'
  // own users start at 900001, far above these for ledgers of moderate size.
  for (std::int64_t user = 1; records.size() < static_cast<std::size_t>(count);
       ++user) {
    const std::string& seed = kSeeds[b.Random()() % 3];
    Fields f = draw("unlimited", seed,
                    1001 + static_cast<std::int64_t>(b.Random()() % 3), user);
    f.Salt = hexBytes(b.Random(), 1 + static_cast<int>(b.Random()() % 8));
    if (b.Random()() % 2) f.Salt = upper(f.Salt);
    f.Weights = kWeights[b.Random()() % 3];
    records.push_back(f);
  }
  std::shuffle(records.begin(), records.end(), b.Random());
  // The large pool's one clean claim goes first, so that it is resolved
  // alone (by a trace) before the plants claim more of its slots.
  std::iter_swap(records.begin(), std::find_if(records.begin(), records.end(),
                                               [](const Fields& f) {
                                                 return f.IssueID == 2004;
                                               }));
  Clean clean;
  for (std::size_t k = 0; k < records.size(); ++k) {
    Fields& f = records[k];
    // About one record in ten claims no reward. The others claim the right one, so neither sort
    // gives a finding.
    if (b.Random()() % 10 != 0) f.RewardID = std::to_string(f.Expected());
    // The third outcome has no case: such a record carries no seed hash. The other two write the
    // same hash in lower or upper case, and both must be accepted.
    switch (b.Random()() % 3) {
      case 0:
        f.SeedHash = sha256Hex(f.Seed);
        break;
      case 1:
        f.SeedHash = upper(sha256Hex(f.Seed));
        break;
    }
    // The first half goes to ledger 0 and the rest to ledger 1: of 341 records, 170 and 171. Going
    // through k in order is thus also the order of the ledgers, which the first records kept below
    // depend on.
    const Place at = b.Add(k < records.size() / 2 ? 0 : 1, f.Line());
    if (f.Mode == "unlimited") {
      clean.Unlimited.push_back(f);
      clean.UnlimitedAt.push_back(at);
    } else {
      clean.ClaimAt[{f.IssueID, f.SlotIndex}] = at;
      // Stored after the reward and hash were set, so a plant that copies the claim repeats the
      // line's members exactly.
      clean.Claim[{f.IssueID, f.SlotIndex}] = f;
      // Keeps the earliest record of the issue, since try_emplace leaves an existing entry alone.
      // Conflicts are reported against this place.
      clean.IssueFirstRecord.try_emplace(f.IssueID, at);
    }
  }
  return clean;
}

// Each plant adds records at the end of the second ledger and the findings
// they must give.
using Plant = std::function<void(Builder&, const Clean&)>;

// A valid draw with neither reward nor hash, so whatever a plant then sets is the sole source of a
// finding. Each plant must pass a user of its own, or the draw would be a repeated one.
Fields freshUnlimited(std::int64_t user) {
  Fields f = draw("unlimited", kSeeds[0], 1001, user);
  f.Salt = "00";
  f.Weights = kWeights[0];
  return f;
}

// Takes the slot as given and does not look whether it is free: one plant passes slot 1, already
// claimed, and another passes 40, past the pool's 27 slots.
Fields freeSlot(const Pool& pool, std::uint64_t slot) {
  Fields f = draw("ichiban", pool.Seed, pool.IssueID);
  f.SlotIndex = static_cast<std::int64_t>(slot);
  f.Rewards = pool.Rewards;
  return f;
}

// Differs from the right reward in both cases: 1 becomes 2, and anything else becomes 1. The
// result need not be in the record's list.
std::string wrongReward(std::int64_t right) {
  return std::to_string(right == 1 ? 2 : 1);
}

// Run from top to bottom, with findings collected in that order. All plants write to the same
// ledger, so a slot or draw used by one counts as claimed for those after it. A new plant
// expecting no duplicate needs an unused slot or user.
const std::vector<std::pair<std::string, Plant>>& plants() {
  static const std::vector<std::pair<std::string, Plant>> table = {
      {"unlimited claim of another reward",
       [](Builder& b, const Clean&) {
         Fields f = freshUnlimited(900001);
         f.RewardID = wrongReward(f.Expected());
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "mismatch") + b.Member("issue_id", f.IssueID) +
                      b.Member("expected", f.Expected()) +
                      b.Member("claimed", std::stoll(*f.RewardID)),
                  at);
       }},
      {"ichiban claim of another reward",
       [](Builder& b, const Clean&) {
         Fields f = freeSlot(kPools[0], 26);
         f.RewardID = wrongReward(f.Expected());
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "mismatch") + b.Member("issue_id", f.IssueID) +
                      b.Member("expected", f.Expected()) +
                      b.Member("claimed", std::stoll(*f.RewardID)),
                  at);
       }},
      {"seed hash of the decoded bytes, checked as text",
       [](Builder& b, const Clean&) {
         Fields f = freshUnlimited(900002);
         std::string bytes;
         // Turns each pair of digits into one byte, so "dd" becomes 0xdd and the 64 digits become
         // 32 bytes. Their hash is well formed but differs from the hash of the seed's text, which
         // is the one expected as computed.
         for (std::size_t k = 0; k < f.Seed.size(); k += 2) {
           bytes +=
               static_cast<char>(std::stoi(f.Seed.substr(k, 2), nullptr, 16));
         }
         f.SeedHash = sha256Hex(bytes);
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "commitment") + b.Member("issue_id", f.IssueID) +
                      b.Member("seed_hash", *f.SeedHash) +
                      b.Member("computed", sha256Hex(f.Seed)),
                  at);
       }},
      {"seed hash that is not hexadecimal",
       [](Builder& b, const Clean&) {
         // Slot 13 is the first one held back in a pool of 14. The reward claimed is right, so the
         // hash alone gives a finding, quoted as it was written.
         Fields f = freeSlot(kPools[1], 13);
         f.RewardID = std::to_string(f.Expected());
         f.SeedHash = "not a hash";
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "commitment") + b.Member("issue_id", f.IssueID) +
                      b.Member("seed_hash", *f.SeedHash) +
                      b.Member("computed", sha256Hex(f.Seed)),
                  at);
       }},
      {"slot claimed twice",
       [](Builder& b, const Clean& clean) {
         const Fields f = clean.Claim.at({2003, 7});
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "duplicate-slot") + b.Member("issue_id", 2003) +
                      b.Member("slot_index", 7) +
                      b.FirstRecordMembers(clean.ClaimAt.at({2003, 7})),
                  at);
       }},
      {"slot claimed twice, for another reward, with a wrong hash",
       [](Builder& b, const Clean& clean) {
         // One record with three faults: it counts once among the flagged, yet gives three
         // findings. The seed and list are untouched, so the expected reward is still that of the
         // clean claim.
         Fields f = clean.Claim.at({2001, 1});
         f.RewardID = wrongReward(f.Expected());
         f.SeedHash = sha256Hex("another seed");
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "mismatch") + b.Member("issue_id", 2001) +
                      b.Member("expected", f.Expected()) +
                      b.Member("claimed", std::stoll(*f.RewardID)),
                  at);
         b.Expect(b.Head(at, "commitment") + b.Member("issue_id", 2001) +
                      b.Member("seed_hash", *f.SeedHash) +
                      b.Member("computed", sha256Hex(f.Seed)),
                  at);
         b.Expect(b.Head(at, "duplicate-slot") + b.Member("issue_id", 2001) +
                      b.Member("slot_index", 1) +
                      b.FirstRecordMembers(clean.ClaimAt.at({2001, 1})),
                  at);
       }},
      {"issue seen with another seed, drawn with its own, on a claimed slot",
       [](Builder& b, const Clean& clean) {
         Fields f = freeSlot(kPools[1], 1);
         f.Seed = kSeeds[2];
         // Computed after the seed was replaced, so the claim fits the record's own seed and no
         // mismatch is expected. The slot still counts as claimed twice, because a claim is known
         // by issue and slot, whatever the seed.
         f.RewardID = std::to_string(f.Expected());
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "duplicate-slot") + b.Member("issue_id", 2002) +
                      b.Member("slot_index", 1) +
                      b.FirstRecordMembers(clean.ClaimAt.at({2002, 1})),
                  at);
         b.Expect(b.Head(at, "conflicting-issue") + b.Member("issue_id", 2002) +
                      b.FirstRecordMembers(clean.IssueFirstRecord.at(2002)),
                  at);
       }},
      {"issue seen with a reward named otherwise",
       [](Builder& b, const Clean& clean) {
         Fields f = freeSlot(kPools[0], 27);
         // Only the name is added. The identifiers and counts stay the same, and the difference is
         // still a conflict.
         f.Rewards = "101:Gold:2,102:5,103:20";
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "conflicting-issue") + b.Member("issue_id", 2001) +
                      b.FirstRecordMembers(clean.IssueFirstRecord.at(2001)),
                  at);
       }},
      {"the same conflicting line twice, past the first list's pool",
       [](Builder& b, const Clean& clean) {
         Fields f = freeSlot(kPools[0], 40);
         // This list has 2 + 5 + 40 = 47 slots, so slot 40 is valid here though the issue's first
         // list ends at 27.
         f.Rewards = "101:2,102:5,103:40";
         f.RewardID = std::to_string(f.Expected());
         const Place first = b.Add(1, f.Line());
         b.Expect(b.Head(first, "conflicting-issue") +
                      b.Member("issue_id", 2001) +
                      b.FirstRecordMembers(clean.IssueFirstRecord.at(2001)),
                  first);
         // The second copy duplicates the first copy, while its conflict is still reported against
         // the issue's first clean record. A conflicting record therefore claims its slot but does
         // not replace the pool the issue is known by.
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "duplicate-slot") + b.Member("issue_id", 2001) +
                      b.Member("slot_index", 40) + b.FirstRecordMembers(first),
                  at);
         b.Expect(b.Head(at, "conflicting-issue") + b.Member("issue_id", 2001) +
                      b.FirstRecordMembers(clean.IssueFirstRecord.at(2001)),
                  at);
       }},
      {"the same pool written otherwise is no conflict",
       [](Builder& b, const Clean&) {
         Fields f = freeSlot(kPools[1], 14);
         f.Seed = upper(f.Seed);
         f.Rewards = " 1:Gold:1, 2:Silver:3 ,,3:10";
         f.RewardID = std::to_string(f.Expected());
         // No finding is expected: upper-case digits, spaces and an empty entry leave the pool the
         // same. The record still counts towards the total.
         b.Add(1, f.Line());
       }},
      {"unlimited draw recorded twice",
       [](Builder& b, const Clean& clean) {
         Fields f = clean.Unlimited[3];
         // Letter case does not make the salt a different one, so this is still the same draw.
         // With reward and hash removed, the repetition is all there is to report.
         f.Salt = upper(f.Salt);
         f.RewardID.reset();
         f.SeedHash.reset();
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "repeated-draw") +
                      b.Member("issue_id", f.IssueID) +
                      b.FirstRecordMembers(clean.UnlimitedAt[3]),
                  at);
       }},
      {"unlimited draw recorded twice with other weights",
       [](Builder& b, const Clean& clean) {
         Fields f = clean.Unlimited.back();
         // With a single entry the draw can only give 5, so the claim is right for these weights.
         // Being reported as repeated shows that weights are no part of what identifies a draw.
         f.Weights = "5:1";
         f.RewardID = "5";
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "repeated-draw") +
                      b.Member("issue_id", f.IssueID) +
                      b.FirstRecordMembers(clean.UnlimitedAt.back()),
                  at);
       }},
      {"an invalid record claims no slot",
       [](Builder& b, const Clean&) {
         Fields f = freeSlot(kPools[2], 300);
         f.RewardID = "\"first\"";
         Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "invalid") +
                      b.Member("message",
                               "Error parsing JSON: cannot decode string into "
                               "field reward_id of type int64"),
                  at);
         // The same slot again, now with a readable reward. It expects no finding, which holds
         // only if the invalid line before it left slot 300 unclaimed.
         f.RewardID = std::to_string(f.Expected());
         b.Add(1, f.Line());
       }},
      {"records that cannot be recomputed",
       [](Builder& b, const Clean&) {
         // Written as raw text because Fields cannot leave out the members or break the syntax as
         // these need: a truncated document, missing arguments and a salt of odd length.
         const std::pair<std::string, std::string> lines[] = {
             {"[", "Error parsing JSON: unexpected end of JSON input"},
             {R"({"mode":"ichiban","seed":"00"})",
              "Error: Missing required arguments."},
             {R"({"mode":"unlimited","seed":"00","issue_id":1,"user_id":1,"salt":"0","weights":"1:1"})",
              "Verification FAILED: invalid salt: hex string length must be "
              "even"},
         };
         for (const auto& [line, message] : lines) {
           const Place at = b.Add(1, line);
           b.Expect(b.Head(at, "invalid") + b.Member("message", message), at);
         }
       }},
      {"a large pool claimed again, then for another reward",
       [](Builder& b, const Clean&) {
         Fields f = freeSlot(kPools[3], 100000);
         f.RewardID = std::to_string(f.Expected());
         b.Add(1, f.Line());
         // Slots 1 and 100000 are claimed by now, so this is the pool's third claim, on a slot of
         // its own, and the wrong reward is its one finding.
         f = freeSlot(kPools[3], 2);
         f.RewardID = wrongReward(f.Expected());
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "mismatch") + b.Member("issue_id", 2004) +
                      b.Member("expected", f.Expected()) +
                      b.Member("claimed", std::stoll(*f.RewardID)),
                  at);
       }},
      {"a slot claimed by a conflicting record, then by the issue's own",
       [](Builder& b, const Clean& clean) {
         Fields f = freeSlot(kPools[3], 50000);
         f.Seed = kSeeds[1];
         f.RewardID = std::to_string(f.Expected());
         const Place first = b.Add(1, f.Line());
         b.Expect(b.Head(first, "conflicting-issue") +
                      b.Member("issue_id", 2004) +
                      b.FirstRecordMembers(clean.IssueFirstRecord.at(2004)),
                  first);
         // The issue's own record comes second here, and is the duplicate even though it agrees
         // with the issue's first record: the earlier claim holds the slot, conflicting or not.
         f = freeSlot(kPools[3], 50000);
         f.RewardID = std::to_string(f.Expected());
         const Place at = b.Add(1, f.Line());
         b.Expect(b.Head(at, "duplicate-slot") + b.Member("issue_id", 2004) +
                      b.Member("slot_index", 50000) +
                      b.FirstRecordMembers(first),
                  at);
       }},
  };
  return table;
}

}  // namespace

// Needs at least two names, as records go to files 0 and 1, and at least 341 clean records. The
// count covers clean records only; the plants' are added to it. Equal arguments give equal ledgers
// under one standard library, but std::shuffle may order records differently under another.
GeneratedAudit generateAudit(const std::vector<std::string>& names,
                             int cleanRecords, std::uint64_t seed) {
  Builder b(names, seed);
  const Clean clean = addClean(b, cleanRecords);
  for (const auto& [name, plant] : plants()) plant(b, clean);
  return b.Finish();
}

}  // namespace lottery_verifier

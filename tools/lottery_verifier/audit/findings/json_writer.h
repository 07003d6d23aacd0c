// The one writer of the audit's JSON Lines (findings, odds lines, chart
// lines) and the names of their keys.

#ifndef LOTTERY_VERIFIER_AUDIT_FINDINGS_JSON_WRITER_H_
#define LOTTERY_VERIFIER_AUDIT_FINDINGS_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace lottery_verifier {

// The keys of the audit's lines, each written once here.
namespace json_key {
// Every finding.
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kLine = "line";
inline constexpr std::string_view kFinding = "finding";
// A record's findings.
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kIssueID = "issue_id";
inline constexpr std::string_view kExpected = "expected";
inline constexpr std::string_view kClaimed = "claimed";
inline constexpr std::string_view kSeedHash = "seed_hash";
inline constexpr std::string_view kComputed = "computed";
inline constexpr std::string_view kSlotIndex = "slot_index";
inline constexpr std::string_view kFirstFile = "first_file";
inline constexpr std::string_view kFirstLine = "first_line";
inline constexpr std::string_view kRewardID = "reward_id";
// The findings of lists and players.
inline constexpr std::string_view kWeights = "weights";
inline constexpr std::string_view kUserID = "user_id";
inline constexpr std::string_view kDraws = "draws";
inline constexpr std::string_view kIssues = "issues";
inline constexpr std::string_view kWindows = "windows";
inline constexpr std::string_view kGaps = "gaps";
inline constexpr std::string_view kTiers = "tiers";
inline constexpr std::string_view kZ = "z";
inline constexpr std::string_view kDistance = "distance";
inline constexpr std::string_view kChi2 = "chi2";
inline constexpr std::string_view kDF = "df";
inline constexpr std::string_view kRare = "rare";
inline constexpr std::string_view kTop = "top";
inline constexpr std::string_view kP = "p";
inline constexpr std::string_view kPAdjusted = "p_adjusted";
inline constexpr std::string_view kTime = "time";
inline constexpr std::string_view kID = "id";
inline constexpr std::string_view kDisclosed = "disclosed";
inline constexpr std::string_view kExact = "exact";
inline constexpr std::string_view kPrecision = "precision";
inline constexpr std::string_view kRun = "run";
inline constexpr std::string_view kLastFile = "last_file";
inline constexpr std::string_view kLastLine = "last_line";
inline constexpr std::string_view kFrom = "from";
inline constexpr std::string_view kUntil = "until";
inline constexpr std::string_view kNearest = "nearest";
// The odds lines.
inline constexpr std::string_view kTotal = "total";
inline constexpr std::string_view kEntries = "entries";
inline constexpr std::string_view kWeight = "weight";
inline constexpr std::string_view kNominal = "nominal";
inline constexpr std::string_view kCount = "count";
inline constexpr std::string_view kProbability = "probability";
inline constexpr std::string_view kObserved = "observed";
inline constexpr std::string_view kBias = "bias";
// The chart lines.
inline constexpr std::string_view kTopProbability = "top_probability";
inline constexpr std::string_view kWindowsBy = "windows_by";
inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kRewards = "rewards";
inline constexpr std::string_view kPool = "pool";
inline constexpr std::string_view kTopSlots = "top_slots";
inline constexpr std::string_view kPositions = "positions";
inline constexpr std::string_view kBinSlots = "bin_slots";
}  // namespace json_key

// Appends `text` as a JSON string, quotes included, that is safe to show
// anywhere, as EscapePolicy::kJsonString writes it (text/escape.h).
void appendJsonString(std::string_view text, std::string* out);

// Returns `value` as a JSON number: the shortest text that reads back as the
// same double; "null" for infinities and NaN, which JSON cannot hold.
std::string formatJsonDouble(double value);
// Appends the text formatJsonDouble returns.
void appendJsonDouble(double value, std::string* out);

// Whether `json` is one JSON number or null, nothing around it.
bool isJsonNumberOrNull(std::string_view json);

// Appends JSON text to a string value by value, with the commas between
// members and items and the colons after keys: a key is followed by its
// value, an object or array is ended by the call that began it. Writes
// nothing else: no blanks, and a line break only from EndLine. Holds no
// text of its own, so that the caller may take what `*out` holds and
// clear it between any two calls (a long line written in pieces).
// Requires: objects and arrays nest at most 64 deep.
class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(out) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value, in an object, written as it is.
  // Requires: `key` needs no escaping (a name of json_key).
  JsonWriter& Key(std::string_view key);

  // Values (after a key, or as items of an array).
  JsonWriter& Text(std::string_view value);  // as appendJsonString
  JsonWriter& Integer(std::int64_t value);
  JsonWriter& Unsigned(std::uint64_t value);
  JsonWriter& Double(double value);  // as formatJsonDouble
  JsonWriter& Null();
  // A value that is JSON text already (a number, null).
  JsonWriter& Raw(std::string_view json);
  // Returns the string for the caller to append one value to itself (an
  // exact number written by its own function).
  std::string* Value();
  // Ends the line: a line break after the outermost value.
  // Requires: no object or array is open.
  void EndLine();

  // Shorthands: Key(key) then the value.
  JsonWriter& Text(std::string_view key, std::string_view value) {
    return Key(key).Text(value);
  }
  JsonWriter& Integer(std::string_view key, std::int64_t value) {
    return Key(key).Integer(value);
  }
  JsonWriter& Unsigned(std::string_view key, std::uint64_t value) {
    return Key(key).Unsigned(value);
  }
  JsonWriter& Double(std::string_view key, double value) {
    return Key(key).Double(value);
  }
  JsonWriter& Raw(std::string_view key, std::string_view json) {
    return Key(key).Raw(json);
  }

 private:
  // Writes the comma before a member or item that is not its container's
  // first.
  void separate();
  JsonWriter& begin(char bracket);
  JsonWriter& end(char bracket);

  std::string* out_;
  // Bit d: the container open at depth d (from 0) has a member or item.
  std::uint64_t filled_ = 0;
  int depth_ = 0;
  bool afterKey_ = false;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_FINDINGS_JSON_WRITER_H_

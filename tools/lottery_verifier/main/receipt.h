// Receipt files: the JSON record of one draw's parameters, its decoding and
// the verify-file command that verifies the draw it describes.

#ifndef LOTTERY_VERIFIER_MAIN_RECEIPT_H_
#define LOTTERY_VERIFIER_MAIN_RECEIPT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/main/output.h"
#include "tools/lottery_verifier/verify/result.h"

namespace lottery_verifier {

// The parameters of one draw as a receipt file gives them, under the JSON
// keys mode, seed, issue_id, user_id, salt, weights, slot_index and rewards.
// A member that is missing leaves its field empty or 0.
struct Receipt {
  std::string Mode;  // "unlimited" or "ichiban"
  std::string Seed;
  std::int64_t IssueID = 0;
  std::int64_t UserID = 0;
  std::string Salt;
  std::string Weights;
  std::int64_t SlotIndex = 0;
  std::string Rewards;

  bool operator==(const Receipt&) const = default;
};

// One record of a ledger: a receipt and two more optional keys, reward_id
// (integer) and seed_hash (string); each unset when missing or null.
struct LedgerRecord {
  Receipt Draw;
  std::optional<std::int64_t> RewardID;
  std::optional<std::string> SeedHash;

  bool operator==(const LedgerRecord&) const = default;
};

// The largest receipt file read, in bytes.
inline constexpr std::size_t kMaxReceiptBytes = 64 * 1024 * 1024;

// Decodes `content`, which must be one well-formed JSON value (see
// checkJsonSyntax), into a fresh Receipt. A top-level null gives an empty
// Receipt. Members are decoded in order; keys match the field keys exactly
// or under simple case folding, other keys are skipped, a null member
// leaves its field as it was and a later member of a field wins. Text
// fields take strings (see appendJsonStringText); integer fields take
// numbers without fraction or exponent in the signed 64-bit range.
// Fails with the syntax message when the content is malformed; otherwise,
// after decoding every member, with the first type mismatch: "cannot decode
// KIND into field KEY of type string|int64", KIND being string, number,
// "number LITERAL" for a number that does not fit an integer field, bool,
// array or object; or "cannot decode KIND into record Receipt" for a
// top-level value that is neither an object nor null.
Result<Receipt> decodeReceipt(std::string_view content);

// Decodes one ledger line as decodeReceipt does, with reward_id and
// seed_hash as fields too under the same rules (decodeReceipt skips them
// as unknown keys), e.g. "cannot decode string into field reward_id of type
// int64". When a receipt field mismatches too, the failure is the one
// decodeReceipt gives, wherever the ledger key stands: a line fails as
// verify-file fails on it, if it does.
Result<LedgerRecord> decodeLedgerRecord(std::string_view content);

// Decodes the lines of a ledger one after another, each as
// decodeLedgerRecord does, into one record whose storage is reused. Lines
// in the plain form below are read in one pass. Ledgers write most lines
// alike: a line that repeats the last plain line byte for byte but for the
// integers it stores is read by comparing those bytes and reading the
// integers alone.
class LedgerLineDecoder {
 public:
  // An integer of the last plain line: its place and the field it fills.
  struct Number {
    std::size_t Start;  // of the token, its minus sign included
    std::size_t End;    // past its last digit
    std::size_t Field;  // in the table of fields
  };

  // Decodes `line`; on success Record() holds it, after a failure Record()
  // is unspecified.
  Status Decode(std::string_view line);
  const LedgerRecord& Record() const { return record_; }
  // True when the last Decode (or DecodeLikeLast) succeeded on a line that
  // differs from the line decoded before it only in its integers: every
  // string and every field's presence is as that line left it.
  bool LikeLast() const { return likeLast_; }

  // Decodes the line at the start of `text` (up to its first line break, or
  // all of `text`) as Decode does when it is like the line decoded before
  // it, and returns its length. Otherwise returns npos, and Record() is
  // unspecified until the next Decode. Finds a line's end and decodes it in
  // one pass.
  std::size_t DecodeLikeLast(std::string_view text);

 private:
  // Reads the integers of `text` where the last plain line has them, while
  // the bytes between match; returns where the match ends, or npos.
  std::size_t matchLast(std::string_view text);

  LedgerRecord record_;
  bool haveLast_ = false;  // record_ holds the plain line last_
  bool likeLast_ = false;
  std::string last_;
  std::vector<Number> numbers_;  // of last_
};

// Decodes a ledger line in the plain form that ledgers are written in: one
// object whose keys and string values hold printable ASCII without escapes,
// whose other values are integers (no fraction, exponent or leading zero,
// within the signed 64-bit range) or null, each of the kind its field
// takes, with JSON white space around the tokens. Returns exactly what
// decodeLedgerRecord gives for such content in `*record` (reusing the
// storage of its strings) and returns true; returns false for any other
// content, leaving `*record` unspecified. decodeLedgerRecord tries this
// first, in one pass over the line.
bool decodePlainLedgerRecord(std::string_view content, LedgerRecord* record);

// decodeLedgerRecord without that shortcut: every line read by the general
// JSON reader. The two are held to each other by tests.
Result<LedgerRecord> decodeLedgerRecordByReader(std::string_view content);

// Returns the whole content of the file at `path`. Fails with "open PATH:
// cause" or "read PATH: cause", the cause being the system's description in
// lower case, or with "read PATH: file is larger than the limit of N bytes"
// once more than kMaxReceiptBytes have been read.
Result<std::string> readReceiptFile(std::string_view path);

// Verifies the draw of the receipt file at `path` and prints its report to
// `out`: the unlimited or ichiban report as the receipt's mode says, or one
// line for an empty path ("Error: Missing file path."), a file that cannot
// be read ("Error reading file: ..."), content that is malformed or does
// not decode ("Error parsing JSON: ...") or a mode that is neither
// ("Unknown or missing mode in JSON: MODE"). A long ichiban run shows its
// progress on `progress` when that is a terminal.
void runVerifyFile(Output& out, std::string_view path,
                   Output* progress = nullptr);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_MAIN_RECEIPT_H_

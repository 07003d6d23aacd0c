// Ledger lines: each line a record decoded as a receipt is, read in one
// pass when it is written in the plain form ledgers use, and compared with
// the line before when only its integers differ.

#ifndef LOTTERY_VERIFIER_IO_LEDGER_LINE_DECODER_H_
#define LOTTERY_VERIFIER_IO_LEDGER_LINE_DECODER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/receipt_fields.h"

namespace lottery_verifier {

// Decodes one ledger line: exactly what decodeLedgerRecordByReader
// (receipt.h) gives, its successes and its failures, the plain form below
// read in one pass.
Result<LedgerRecord> decodeLedgerRecord(std::string_view content);

// Decodes the lines of a ledger one after another, each as
// decodeLedgerRecord does, into one record whose storage is reused. Lines
// in the plain form below are read in one pass. Ledgers write most lines
// alike: a line that repeats the last plain line byte for byte but for the
// integers and the time strings it stores is read by comparing those bytes
// and reading the integers and times alone.
class LedgerLineDecoder {
 public:
  // A value of the last plain line that a line like it may change: an
  // integer, or a string of the time field. Its place and the field it
  // fills.
  struct Number {
    std::size_t Start;  // of the token, its minus sign or quote included
    std::size_t End;    // past its last digit or closing quote
    std::size_t Field;  // in kReceiptFields
    bool IsTimeText;    // a string, for a field that TakesTimeText
  };

  // Decodes `line`; on success Record() holds it, after a failure Record()
  // is unspecified.
  Status Decode(std::string_view line);
  const LedgerRecord& Record() const { return record_; }
  // True when the last Decode (or DecodeLikeLast) succeeded on a line that
  // differs from the line decoded before it only in its integers and time
  // strings: every other string and every field's presence is as that line
  // left it.
  bool LikeLast() const { return likeLast_; }

  // Decodes the line at the start of `text` (up to its first line break, or
  // all of `text`) as Decode does when it is like the line decoded before
  // it, and returns its length. Otherwise returns npos, and Record() is
  // unspecified until the next Decode. Finds a line's end and decodes it in
  // one pass.
  std::size_t DecodeLikeLast(std::string_view text);

 private:
  // Reads the integers and time strings of `text` where the last plain
  // line has them, while the bytes between match; returns where the match
  // ends, or npos.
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
// takes (for time: an integer, or a string that parseRfc3339 reads), with
// JSON white space around the tokens. Returns exactly what
// decodeLedgerRecord gives for such content in `*record` (reusing the
// storage of its strings) and returns true; returns false for any other
// content, leaving `*record` unspecified. decodeLedgerRecord tries this
// first, in one pass over the line.
bool decodePlainLedgerRecord(std::string_view content, LedgerRecord* record);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_LEDGER_LINE_DECODER_H_

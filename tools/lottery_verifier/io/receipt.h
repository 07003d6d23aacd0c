// Receipt files: reading one, and decoding its JSON into the draw's
// parameters with the general JSON reader.

#ifndef LOTTERY_VERIFIER_IO_RECEIPT_H_
#define LOTTERY_VERIFIER_IO_RECEIPT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/receipt_fields.h"

namespace lottery_verifier {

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

// Decodes one ledger line as decodeReceipt does, with reward_id, seed_hash
// and time as fields too under the same rules (decodeReceipt skips them as
// unknown keys), e.g. "cannot decode string into field reward_id of type
// int64". The field time takes an integer or a string of an RFC 3339
// date-time (parseRfc3339), stored as its Unix seconds; any other value,
// a string that is not such a date-time included, fails with "cannot decode
// KIND into field time of type timestamp" (KIND as above). When a receipt
// field mismatches too, the failure is the one decodeReceipt gives,
// wherever the ledger key stands: a line fails as verify-file fails on it,
// if it does. Every line goes through the general JSON reader:
// decodeLedgerRecord (ledger_line_decoder.h) gives the same and reads most
// lines faster; tests hold the two to each other.
Result<LedgerRecord> decodeLedgerRecordByReader(std::string_view content);

// Returns "Error parsing JSON: CAUSE", the line that reports a receipt or a
// ledger record that did not decode (CAUSE being the decoder's message).
std::string jsonParseErrorText(std::string_view cause);

// Returns the whole content of the file at `path`. Fails with "open PATH:
// cause" or "read PATH: cause", the cause being the system's description in
// lower case, or with "read PATH: file is larger than the limit of N bytes"
// once more than kMaxReceiptBytes have been read.
Result<std::string> readReceiptFile(std::string_view path);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_RECEIPT_H_

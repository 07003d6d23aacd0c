// The odds file of a ledger audit: one JSON object per line for each
// distinct weight list of the unlimited draws.

#ifndef LOTTERY_VERIFIER_AUDIT_ODDS_LINES_H_
#define LOTTERY_VERIFIER_AUDIT_ODDS_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/odds_report.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace lottery_verifier {

// Appends the odds object of one list and a line break:
//   {"weights":TEXT,"first_file":NAME,"first_line":N,"total":T,
//    "entries":[{"id":I,"weight":W,"nominal":X,"count":"C",
//                "probability":P,"observed":O,"expected":E},...],
//    "bias":B,"draws":D,"chi2":Q,"df":F,"p":V}
// `nominal` is null for a weight that is not positive, `bias` null without
// positive weights, and chi2, df and p null when the list has no fairness
// test (fewer than two cells).
void appendOddsLine(std::string_view weightsText, std::string_view firstFile,
                    std::uint64_t firstLine, const OddsReport& report,
                    std::string* out);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_ODDS_LINES_H_

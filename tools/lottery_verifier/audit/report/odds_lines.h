// The odds file of a ledger audit: one JSON object per line for each
// distinct weight list of the unlimited draws and pool list of the ichiban
// ones.

#ifndef LOTTERY_VERIFIER_AUDIT_REPORT_ODDS_LINES_H_
#define LOTTERY_VERIFIER_AUDIT_REPORT_ODDS_LINES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/stats/odds_report.h"

namespace lottery_verifier {

// The bytes of an odds line held at a time: past them, what is held goes
// to the caller's spill.
inline constexpr std::size_t kOddsSpillBytes = 1 << 20;

// Appends the odds object of one list and a line break:
//   {"weights":TEXT,"first_file":NAME,"first_line":N,"total":T,
//    "entries":[{"id":I,"weight":W,"nominal":X,"count":"C",
//                "probability":P,"observed":O,"expected":E},...],
//    "bias":B,"draws":D,"chi2":Q,"df":F,"p":V}
// `nominal` is null for a weight that is not positive, `bias` null without
// positive weights, and chi2, df and p null when the list has no fairness
// test (fewer than two cells). The entries are read afresh from the text
// (see walkEntryReports); whenever `*out` holds kOddsSpillBytes or more,
// spill(out) is called to take what it holds and clear it, so that the line
// of a long list is never held whole.
// Requires: `summary` is summarizeOdds of the list's entries and `observed`.
void appendOddsLine(std::string_view weightsText, std::string_view firstFile,
                    std::uint64_t firstLine,
                    std::span<const std::uint64_t> observed,
                    const OddsSummary& summary, std::string* out,
                    const std::function<void(std::string*)>& spill);

// An ichiban pool list's odds as one line of the same form: `total` is the
// pool's size, each entry's `weight` its count as written and `count` the
// slots it holds (its count, 0 when not positive), `nominal` and
// `probability` its share of the pool, `expected` draws times that share,
// and `bias` null. `claims` is the number of claims, `goodnessOfFit` the test
// of `observed` against `expected`.
// Requires: observed.size() == items.size(); poolSize >= 1.
void appendPoolOddsLine(std::string_view listText, std::string_view firstFile,
                        std::uint64_t firstLine,
                        const std::vector<RewardItem>& items,
                        std::uint64_t poolSize,
                        std::span<const std::uint64_t> observed,
                        const std::optional<ChiSquareTest>& goodnessOfFit,
                        std::string* out);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_REPORT_ODDS_LINES_H_

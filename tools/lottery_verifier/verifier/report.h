// The console reports of the verification commands and their common frame.

#ifndef LOTTERY_VERIFIER_VERIFIER_REPORT_H_
#define LOTTERY_VERIFIER_VERIFIER_REPORT_H_

#include <cstdint>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {

// Verifies an unlimited draw and prints its report to `out`; returns the
// draw's result (which holds its Failure when the report shows one). Prints
// only "Error: Missing required arguments." when seed, salt or weightsStr
// is empty or issue or user is 0, and fails with that line then.
Result<DrawResult> runUnlimited(Output& out, std::string_view seed,
                                std::int64_t issue, std::int64_t user,
                                std::string_view salt,
                                std::string_view weightsStr);

// Verifies the prize of one ichiban slot (from 1) and prints its report to
// `out`; a long run shows its progress on `progress` when that is a
// terminal; returns the draw's result as runUnlimited does. Prints only
// "Error: Missing required arguments." when seed or rewardsStr is empty or
// issue or slot is 0, and fails with that line then.
Result<DrawResult> runIchiban(Output& out, std::string_view seed,
                              std::int64_t issue, std::int64_t slot,
                              std::string_view rewardsStr,
                              Output* progress = nullptr);

// Prints the whole shuffled slot table of an ichiban issue to `out`; a
// long run shows its progress on `progress` when that is a terminal.
// Prints only "Error: Missing required arguments." when seed or rewardsStr
// is empty or issue is 0. A seed that does not decode, or a pool over the
// size limit, is reported as "Verification FAILED: ..." after the head.
void runInspectIchiban(Output& out, std::string_view seed, std::int64_t issue,
                       std::string_view rewardsStr, Output* progress = nullptr);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFIER_REPORT_H_

// What the audit tells of each weight list once every ledger is read: the
// odds file, and the findings of the fairness test and the disclosed rates.

#ifndef LOTTERY_VERIFIER_AUDIT_LIST_FINDINGS_H_
#define LOTTERY_VERIFIER_AUDIT_LIST_FINDINGS_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/audit_report.h"
#include "tools/lottery_verifier/audit/disclosure.h"
#include "tools/lottery_verifier/audit/ledger_book.h"
#include "tools/lottery_verifier/main/output_file.h"
#include "tools/lottery_verifier/verify/result.h"

namespace lottery_verifier {

// What the list findings are made with.
struct ListCheck {
  double Alpha = 0;          // of the fairness test
  double RateTolerance = 0;  // of the disclosed rates
  const std::vector<DisclosedList>* Disclosed = nullptr;
};

// Writes, list by list in the order of their first records, the
// odds-deviation and disclosure-mismatch findings to `report`, and each
// list's odds line to `odds` unless it is null. Returns the positions in
// check.Disclosed of the disclosed lists that no ledger has, or the first
// failed write to `odds` (after which the findings are still all written).
Result<std::vector<std::size_t>> writeListFindings(const LedgerBook& book,
                                                   const ListCheck& check,
                                                   AuditReport* report,
                                                   ReplacementFile* odds);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_LIST_FINDINGS_H_

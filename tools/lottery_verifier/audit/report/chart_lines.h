// The charts file: what the screens counted, for drawing rather than
// testing. A line per list, in the order of the lists' first records: a
// weight list's windows (draws and top outcomes of each), an ichiban pool
// list's top prizes per tenth of its slots; then a line per player, in the
// order of their first records: their top outcomes against the expected
// number.

#ifndef LOTTERY_VERIFIER_AUDIT_REPORT_CHART_LINES_H_
#define LOTTERY_VERIFIER_AUDIT_REPORT_CHART_LINES_H_

#include <span>

#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/io/output_file.h"

namespace lottery_verifier {

// Writes the charts file of the lists of `tallies` and `screens` and of
// the players of `screens` to `charts`, with the ledgers named as
// `report` names them. Fails with the first failed write.
Status writeChartLines(std::span<const UnlimitedTally> tallies,
                       const ScreenCounts& screens, const AuditReport& report,
                       ReplacementFile* charts);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_REPORT_CHART_LINES_H_

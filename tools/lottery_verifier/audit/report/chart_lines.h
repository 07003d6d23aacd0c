// The charts file: what the screens counted, for drawing rather than
// testing. A line per list, in the order of the lists' first records, each
// begun with the list's text and first record, then the members of each
// screen that charts lists (ScreenDef::ChartList: a weight list's windows,
// odds_drift.cc; an ichiban pool list's top prizes per tenth of its slots,
// slot_position.cc); then the lines of players of the screens that chart
// them (ScreenDef::ChartPlayers: lucky_user.cc, in the order of the players'
// first records), each begun with the player's ID and first record.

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

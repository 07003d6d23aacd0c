// The screens table: one row a screen, each defined in the screen's own
// file. The order of the rows is the order in which the screens make their
// tests and in which --screens and the summary name them; --screens, its
// help, the default set and what the book counts all follow from the rows.
//
// A new screen is a file here that defines its row (a ScreenDef: name,
// finding kind, needs, tests, finding members and, when it charts, its
// members of the charts lines; see withheld_top.cc, odds_drift.cc) and
// its line in kScreenTable below, with its file in CMakeLists.txt and its
// kind in kFindingKindTable. A screen that needs counts the book keeps for
// no other adds them to the book's records and calls its own counting,
// merging and encoding from ScreenCounts (as odds_drift.h does). The page's
// checkboxes and list kinds and the manual's lists are held to this table
// by tests/web/screen_lists_test.py.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_TABLE_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_TABLE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/audit/screens/screen.h"

namespace lottery_verifier {

// The rows, each in its screen's file (odds_deviation.cc, ...).
extern const ScreenDef kOddsDeviationScreen;
extern const ScreenDef kLuckyUserScreen;
extern const ScreenDef kWithheldTopScreen;
extern const ScreenDef kSlotPositionScreen;
extern const ScreenDef kOddsDriftScreen;
extern const ScreenDef kPityPatternScreen;
extern const ScreenDef kTopAbsenceScreen;
extern const ScreenDef kStakeDependenceScreen;

inline constexpr std::array kScreenTable{
    &kOddsDeviationScreen, &kLuckyUserScreen,       &kWithheldTopScreen,
    &kSlotPositionScreen,  &kOddsDriftScreen,       &kPityPatternScreen,
    &kTopAbsenceScreen,    &kStakeDependenceScreen,
};
inline constexpr std::size_t kScreens = kScreenTable.size();

// Which screens run, by row: all by default.
using ScreenSet = std::array<bool, kScreens>;
inline constexpr ScreenSet kAllScreens = [] {
  ScreenSet all{};
  all.fill(true);
  return all;
}();

// Returns the row of the screen named `name`, or nothing.
std::optional<std::size_t> findScreen(std::string_view name);

// Returns the row of the screen whose tests give findings of `kind`, or
// nothing.
std::optional<std::size_t> screenOfKind(FindingKind kind);

// The names of every row, in order.
std::array<std::string_view, kScreens> screenNameList();

// The names of every row, in order, each after `separator` but the first
// ("odds-deviation, lucky-user, ..." for ", ").
std::string screenNames(std::string_view separator);

// What the screens' book must count for the screens of `run`, and for the
// charts file when `charts` (what the rows that chart need): nothing that
// no screen run or charts line reads, with ScreenCounts's implications
// applied.
ScreenNeeds screenNeeds(const ScreenSet& run, bool charts);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_SCREEN_TABLE_H_

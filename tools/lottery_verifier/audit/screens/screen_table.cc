/*
 * Linear scans over kScreenTable turn a name or a kind into a row index, and walks in row order
 * build the name lists. That index is also the place of the screen in a ScreenSet, which is how
 * screenNeeds pairs each flag with its row.
 */
#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {

std::optional<std::size_t> findScreen(std::string_view name) {
  for (std::size_t k = 0; k < kScreens; ++k) {
    // The match is exact, case included.
    if (kScreenTable[k]->Name == name) return k;
  }
  return std::nullopt;
}

std::optional<std::size_t> screenOfKind(FindingKind kind) {
  for (std::size_t k = 0; k < kScreens; ++k) {
    if (kScreenTable[k]->Kind == kind) return k;
  }
  return std::nullopt;
}

std::array<std::string_view, kScreens> screenNameList() {
  std::array<std::string_view, kScreens> names;
  for (std::size_t k = 0; k < kScreens; ++k) names[k] = kScreenTable[k]->Name;
  return names;
}

std::string screenNames(std::string_view separator) {
  std::string names;
  for (const ScreenDef* screen : kScreenTable) {
    if (!names.empty()) names += separator;
    names += screen->Name;
  }
  return names;
}

ScreenNeeds screenNeeds(const ScreenSet& run, bool charts) {
  ScreenNeeds needs = kNeedsNothing;
  for (std::size_t k = 0; k < kScreens; ++k) {
    const ScreenDef& screen = *kScreenTable[k];
    // The charts read what the rows that chart read.
    const bool charted =
        screen.ChartList != nullptr || screen.ChartPlayers != nullptr;
    // With every flag of `run` false and `charts` true, slot-position still adds Lists, while
    // stake-dependence, which has no chart member, adds nothing.
    if (!run[k] && !(charts && charted)) continue;
    const ScreenNeeds& row = screen.Needs;
    needs.Issues = needs.Issues || row.Issues;
    needs.Lists = needs.Lists || row.Lists;
    needs.Users = needs.Users || row.Users;
    needs.Windows = needs.Windows || row.Windows;
    needs.Gaps = needs.Gaps || row.Gaps;
    needs.Stakes = needs.Stakes || row.Stakes;
  }
  // Implications come last, on the union, so they see what every counted row asked for.
  return impliedNeeds(needs);
}

}  // namespace lottery_verifier

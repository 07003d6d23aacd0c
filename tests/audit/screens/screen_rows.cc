// Prints the screens table, a row a line: the screen's name, then what its
// findings are about ("weights" for a list, "user_id" for a player), for
// tests that hold the page and the module to the table.

#include <cstdio>
#include <string>

#include "tools/lottery_verifier/audit/screens/screen_table.h"

int main() {
  using namespace lottery_verifier;
  for (const ScreenDef* row : kScreenTable) {
    const std::string line =
        std::string(row->Name) + " " +
        std::string(findingKindInfo(row->Kind).Members[0].Name) + "\n";
    if (std::fputs(line.c_str(), stdout) == EOF) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

#include "tools/lottery_verifier/io/progress_meter.h"

#include <gtest/gtest.h>

namespace lottery_verifier {
namespace {

// Scripts and tests read standard error too: off a terminal the meter must
// write nothing, however long the work takes.
TEST(ProgressMeter, SilentWhenNotOnATerminal) {
  std::string captured;
  {
    Output err(&captured);
    ProgressMeter meter(&err, "Working");
    EXPECT_FALSE(meter.Callback());
    meter.Update(1, 2);
    ProgressMeter none(nullptr, "Working");
    none.Update(1, 2);
  }
  EXPECT_EQ(captured, "");
}

// The line both programs draw: in place, throttled, and erased once.
TEST(TerminalLine, DrawsInPlaceAtMostTenTimesASecondAndErasesOnce) {
  std::string captured;
  {
    Output terminal(&captured, /*terminal=*/true);
    TerminalLine line(&terminal, TerminalLine::Clock::duration::zero());
    ASSERT_TRUE(line.Active());
    ASSERT_TRUE(line.Due().has_value());
    line.Draw("Working: 1/2");
    EXPECT_FALSE(line.Due().has_value());  // within 100 ms of the last
    line.Clear();
    line.Clear();
    terminal.Flush();
    EXPECT_EQ(captured, "\rWorking: 1/2\x1b[K\r\x1b[K");
    // Shown after a delay not yet passed: nothing is due.
    TerminalLine later(&terminal);
    EXPECT_FALSE(later.Due().has_value());
  }
  EXPECT_EQ(captured, "\rWorking: 1/2\x1b[K\r\x1b[K");
}

}  // namespace
}  // namespace lottery_verifier

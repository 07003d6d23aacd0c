#include "tools/lottery_verifier/main/progress_meter.h"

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

}  // namespace
}  // namespace lottery_verifier

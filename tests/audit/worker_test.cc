#include "tools/lottery_verifier/audit/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lottery_verifier {
namespace {

// Jobs run one after another on the same worker, each seen whole by the
// caller once waited for; a job's exception reaches the caller, and the
// worker goes on with the next job.
TEST(Worker, RunsJobsInTurnAndPassesTheirExceptionsBack) {
  Worker worker;
  std::vector<int> done;
  for (int k = 0; k < 100; ++k) {
    Worker::Job job = worker.Start([&done, k] { done.push_back(k); });
    job.Wait();
  }
  ASSERT_EQ(done.size(), 100u);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(done[k], k);

  Worker::Job failing =
      worker.Start([] { throw std::runtime_error("out of room"); });
  EXPECT_THROW(failing.Wait(), std::runtime_error);
  int after = 0;
  worker.Start([&after] { after = 1; }).Wait();
  EXPECT_EQ(after, 1);
}

// A handle that goes without being waited for still waits: the job never
// outlives the scope whose data it uses, even when that scope is left by
// an exception.
TEST(Worker, AHandleWaitsForItsJobWhenItGoes) {
  Worker worker;
  std::atomic<bool> finished{false};
  {
    Worker::Job job = worker.Start([&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
  try {
    Worker::Job job = worker.Start([] { throw std::runtime_error("x"); });
    throw std::logic_error("leaving");
  } catch (const std::logic_error&) {
  }
  // The failure of the job left behind was dropped with its handle.
  worker.Start([] {}).Wait();
}

}  // namespace
}  // namespace lottery_verifier

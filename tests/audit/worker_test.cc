#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/lottery_verifier/audit/check/turn_order.h"
#include "tools/lottery_verifier/verify/threads.h"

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

// Threads that take numbered turns do so in order, whichever starts first;
// what one writes in its turn the next sees. Abandoning the turns lets go
// every thread still waiting.
TEST(TurnOrder, TurnsGoInOrderUntilAbandoned) {
  constexpr std::size_t kThreads = 4, kTurns = 400;
  TurnOrder turns;
  std::vector<std::size_t> taken;  // written only in turn
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = kThreads; t-- > 0;) {
      threads.emplace_back([&turns, &taken, t] {
        for (std::size_t k = t; k < kTurns; k += kThreads) {
          ASSERT_TRUE(turns.Await(k));
          taken.push_back(k);
          turns.Pass();
        }
      });
    }
  }
  ASSERT_EQ(taken.size(), kTurns);
  for (std::size_t k = 0; k < kTurns; ++k) EXPECT_EQ(taken[k], k);

  std::atomic<int> released{0};
  {
    std::vector<std::jthread> waiting;
    for (std::size_t k = kTurns + 1; k <= kTurns + 3; ++k) {
      waiting.emplace_back([&turns, &released, k] {
        if (!turns.Await(k)) ++released;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    turns.Abandon();
  }
  EXPECT_EQ(released, 3);
  EXPECT_FALSE(turns.Await(kTurns));
  turns.Pass();  // changes nothing once abandoned
  EXPECT_FALSE(turns.Await(kTurns + 1));
}

// Both fan-outs run each t once, side by side, and pass a failure back
// only after every thread has ended.
TEST(FanOut, RunsEachThreadOnceAndThrowsAfterAllHaveEnded) {
  std::vector<std::unique_ptr<Worker>> kept;
  for (int k = 0; k < 3; ++k) kept.push_back(std::make_unique<Worker>());
  for (bool keptThreads : {false, true}) {
    SCOPED_TRACE(keptThreads ? "kept threads" : "threads started");
    auto fan = [&](const std::function<void(std::size_t)>& work) {
      keptThreads ? fanOut(kept, 4, work) : fanOut(4, work);
    };
    std::atomic<int> ran[4] = {};
    fan([&](std::size_t t) { ++ran[t]; });
    for (const std::atomic<int>& count : ran) EXPECT_EQ(count.load(), 1);

    std::atomic<int> ended{0};
    EXPECT_THROW(fan([&](std::size_t t) {
                   if (t == 2) throw std::runtime_error("out of room");
                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   ++ended;
                 }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 3);
  }
}

}  // namespace
}  // namespace lottery_verifier

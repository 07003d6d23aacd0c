/*
 * Hands work to threads and joins them again before the caller goes on. A Worker has one job slot
 * guarded by a mutex and a condition variable: Start fills it and wakes the thread, loop runs the
 * job with the mutex released and then empties it, and finish, reached through the Job handle,
 * waits for the empty slot and takes the job's exception along. Both fanOut forms run share 0 on
 * the calling thread and wait for the other shares before an exception leaves them; one borrows
 * Workers, the other starts threads for the call.
 */
#include "tools/lottery_verifier/verify/threads.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <system_error>
#include <utility>
#include <vector>

namespace lottery_verifier {

namespace {
// Relaxed order is enough for its loads and stores: the number stands alone, and no other data is
// published through it.
std::atomic<unsigned> threadLimit{0};
}  // namespace

unsigned hardwareThreads() {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  const unsigned limit = threadLimit.load(std::memory_order_relaxed);
  // With 16 hardware threads, a limit of 4 gives 4 and a limit of 32 gives 16.
  return limit == 0 ? count : std::min(count, limit);
}

void limitHardwareThreads(unsigned limit) {
  threadLimit.store(limit, std::memory_order_relaxed);
}

// The source is left empty, so exactly one handle waits for the job.
Worker::Job::Job(Job&& other) noexcept
    : worker_(std::exchange(other.worker_, nullptr)) {}

Worker::Job& Worker::Job::operator=(Job&& other) noexcept {
  if (this != &other) {
    // The job held so far must end before its handle is overwritten, or nothing would wait for it
    // any more.
    if (worker_ != nullptr) worker_->finish();
    worker_ = std::exchange(other.worker_, nullptr);
  }
  return *this;
}

Worker::Job::~Job() {
  // The job's own failure is dropped: the scope is left for another reason.
  if (worker_ != nullptr) worker_->finish();
}

void Worker::Job::Wait() {
  if (worker_ == nullptr) return;
  // The handle is emptied before the rethrow, so its destructor does not wait a second time while
  // the exception unwinds.
  const std::exception_ptr failure = std::exchange(worker_, nullptr)->finish();
  if (failure) std::rethrow_exception(failure);
}

Worker::Worker() : thread_([this] { loop(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so that loop cannot miss the wake-up between testing its condition and
    // going to sleep. A job already due still runs, since loop returns only when the slot is
    // empty.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

Worker::Job Worker::Start(std::function<void()> job) {
  assert(job);
  std::lock_guard lock(mutex_);
  assert(!job_);
  job_ = std::move(job);
  changed_.notify_all();
  return Job(this);
}

std::exception_ptr Worker::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
  // Taking the exception out leaves none behind for a later job to report.
  return std::exchange(failure_, nullptr);
}

void Worker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return job_ != nullptr || stopping_; });
    if (!job_) return;  // stopping, with no job due
    // The job runs without the mutex, so that finish and the destructor can take it and sleep on
    // the condition meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      job_();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    // The failure is stored in the same locked section that empties the slot, so a finish that
    // sees no job also sees how it ended. Emptying the slot destroys the callable and its captures
    // before the waiter continues.
    failure_ = failure;
    job_ = nullptr;
    // The thread and its waiters share one condition variable, so all are woken and each tests its
    // own condition.
    changed_.notify_all();
  }
}

void fanOut(std::span<const std::unique_ptr<Worker>> helpers,
            std::size_t threads, const std::function<void(std::size_t)>& work) {
  assert(threads <= helpers.size() + 1);
  std::vector<Worker::Job> jobs;
  jobs.reserve(threads);
  for (std::size_t t = 1; t < threads; ++t) {
    // `work` is captured by reference, which holds because the handles in `jobs` wait for their
    // jobs before this call is left, even by an exception.
    jobs.push_back(helpers[t - 1]->Start([&work, t] { work(t); }));
  }
  if (threads > 0) work(0);  // on failure the jobs are waited for as they go
  // Waiting in order of t makes the lowest failing t the one reported; the handles after it are
  // waited for as the vector is destroyed.
  for (Worker::Job& job : jobs) job.Wait();
}

void fanOut(std::size_t threads, const std::function<void(std::size_t)>& work) {
  std::mutex failureMutex;
  std::exception_ptr failure;
  // An exception leaving a thread's function would end the process, so each share catches its own.
  // The first one caught is kept, which need not be that of the lowest t.
  auto run = [&](std::size_t t) noexcept {
    try {
      work(t);
    } catch (...) {
      std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> started;
  try {
    started.reserve(threads);
    // If 4 threads are asked for and the third start fails, shares 0, 1 and 2 run and share 3 does
    // not.
    for (std::size_t t = 1; t < threads; ++t) started.emplace_back(run, t);
  } catch (const std::exception&) {
    // Fewer threads than wanted: those running share the work.
  }
  run(0);  // lets nothing out, so the threads are always joined
  for (std::thread& thread : started) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace lottery_verifier

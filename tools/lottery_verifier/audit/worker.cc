/*
 * Runs jobs on long-lived threads and keeps threads in order. Start hands a job to loop through
 * job_, which stays set until the job has ended; the Job handle waits for that in finish and
 * collects failure_, all under mutex_. fanOut splits one call between the calling thread and
 * several workers. TurnOrder stands apart and shares a single atomic counter instead of a lock.
 */
#include "tools/lottery_verifier/audit/worker.h"

#include <cassert>
#include <utility>

namespace lottery_verifier {

Worker::Job::Job(Job&& other) noexcept
    : worker_(std::exchange(other.worker_, nullptr)) {}

Worker::Job& Worker::Job::operator=(Job&& other) noexcept {
  if (this != &other) {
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
  const std::exception_ptr failure = std::exchange(worker_, nullptr)->finish();
  if (failure) std::rethrow_exception(failure);
}

Worker::Worker() : thread_([this](std::stop_token stop) { loop(stop); }) {}

// The jthread is the last member, so it is destroyed, and joined, first: the mutex and the job
// outlive the loop.
Worker::~Worker() { thread_.request_stop(); }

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
  return std::exchange(failure_, nullptr);
}

void Worker::loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // On a stop request the wait returns the predicate's value, so a job already due still runs
  // before the loop ends.
  while (changed_.wait(lock, stop, [this] { return job_ != nullptr; })) {
    lock.unlock();
    std::exception_ptr failure;
    try {
      job_();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    // Stored under the same lock that clears job_, so a waiter that finds no job also finds its
    // outcome.
    failure_ = failure;
    job_ = nullptr;
    changed_.notify_all();
  }
}

void fanOut(std::span<const std::unique_ptr<Worker>> helpers,
            std::size_t threads,
            const std::function<void(std::size_t)>& work) {
  assert(threads <= helpers.size() + 1);
  std::vector<Worker::Job> jobs;
  jobs.reserve(threads);
  for (std::size_t t = 1; t < threads; ++t) {
    jobs.push_back(helpers[t - 1]->Start([&work, t] { work(t); }));
  }
  if (threads > 0) work(0);  // on failure the jobs are waited for as they go
  for (Worker::Job& job : jobs) job.Wait();
}

bool TurnOrder::Await(std::size_t k) {
  for (std::size_t due; (due = due_.load(std::memory_order_acquire)) != k;) {
    if (due == kAbandoned) return false;
    due_.wait(due, std::memory_order_acquire);
  }
  return true;
}

void TurnOrder::Pass() {
  // Only the thread taking the turn moves it on, unless it is abandoned.
  std::size_t due = due_.load(std::memory_order_relaxed);
  // If Abandon comes between the load and the exchange, the exchange fails and the mark stays.
  if (due != kAbandoned &&
      due_.compare_exchange_strong(due, due + 1, std::memory_order_release)) {
    due_.notify_all();
  }
}

void TurnOrder::Abandon() {
  due_.store(kAbandoned, std::memory_order_release);
  due_.notify_all();
}

}  // namespace lottery_verifier

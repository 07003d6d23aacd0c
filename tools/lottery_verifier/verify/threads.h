// Threads for the work that is shared out: a kept thread that runs one job
// at a time, and the one way work is spread over threads and joined.

#ifndef LOTTERY_VERIFIER_VERIFY_THREADS_H_
#define LOTTERY_VERIFIER_VERIFY_THREADS_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace lottery_verifier {

// Returns the number of hardware threads, at least 1, or the limit set
// below when it is smaller.
unsigned hardwareThreads();

// Makes hardwareThreads() return at most `limit` from now on, in this
// process (0: no limit): for a process that shares the machine with others
// that each do their share of one job. May be called on any thread.
void limitHardwareThreads(unsigned limit);

// A thread kept for many jobs, run one at a time: work done in many rounds
// does not pay for starting and ending threads each round.
class Worker {
 public:
  // A job started on a worker. Its end is waited for when the handle goes,
  // however the scope that holds it ends, so that the job never outlives
  // what it uses.
  class Job {
   public:
    Job() = default;
    Job(Job&& other) noexcept;
    Job& operator=(Job&& other) noexcept;
    ~Job();

    // Waits for the job, if it is still running; an exception the job let
    // out is thrown here. Afterwards the handle holds no job.
    void Wait();

   private:
    friend class Worker;
    explicit Job(Worker* worker) : worker_(worker) {}

    Worker* worker_ = nullptr;
  };

  // Starts the thread; throws std::system_error when there is none to be
  // had.
  Worker();
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `job` on the thread. Requires: no Job of this worker is held.
  [[nodiscard]] Job Start(std::function<void()> job);

 private:
  // Waits for the job; returns its exception, if any.
  std::exception_ptr finish();
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;      // set when the worker goes
  std::function<void()> job_;  // set while a job is due or running
  std::exception_ptr failure_;
  std::thread thread_;  // last: started once the rest is ready
};

// Runs work(t) for each t in [0, threads) side by side, and returns once
// all have ended: work(0) on this thread, work(t) on helpers[t - 1]. An
// exception that any let out is thrown after all have ended (the first
// one's, by t). Requires: threads <= helpers.size() + 1, and no Job of
// those helpers held.
void fanOut(std::span<const std::unique_ptr<Worker>> helpers,
            std::size_t threads, const std::function<void(std::size_t)>& work);

// As above, on threads started for the call. When fewer threads can be
// started, fewer t run: work that must all be done is taken by each t from
// a shared counter until none is left.
void fanOut(std::size_t threads, const std::function<void(std::size_t)>& work);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_THREADS_H_

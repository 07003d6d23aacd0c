// A thread kept for the whole audit that runs one job at a time: the
// batches of a large ledger do not each pay for starting and ending
// threads.

#ifndef LOTTERY_VERIFIER_AUDIT_WORKER_H_
#define LOTTERY_VERIFIER_AUDIT_WORKER_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace lottery_verifier {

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
  void loop(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void()> job_;  // set while a job is due or running
  std::exception_ptr failure_;
  std::jthread thread_;  // last: started once the rest is ready
};

// Runs work(0) on this thread and work(t) on helpers[t - 1] for each t in
// [1, threads), and returns once all have ended. An exception that any
// let out is thrown after all have ended (the first one's, by thread).
// Requires: threads <= helpers.size() + 1, and no Job of those helpers held.
void fanOut(std::span<const std::unique_ptr<Worker>> helpers,
            std::size_t threads, const std::function<void(std::size_t)>& work);

// Lets threads take numbered turns in order: turn k begins once turn k - 1
// has ended. Each turn is taken by one thread.
class TurnOrder {
 public:
  // Waits until turn `k` is due. Returns false, at once or while waiting,
  // once the turns are abandoned.
  bool Await(std::size_t k);
  // Ends the turn being taken.
  void Pass();
  // Ends every turn: a thread that failed in its turn, or before it, lets
  // the threads waiting for later turns go.
  void Abandon();

 private:
  static constexpr std::size_t kAbandoned = ~std::size_t{0};
  std::atomic<std::size_t> due_{0};
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_WORKER_H_

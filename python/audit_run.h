// One run of lottery_audit inside the Python process: the audit works on a
// thread of its own while Python reads its findings through a pipe, so that
// findings come as they are made and Python goes on meanwhile.

#ifndef LOTTERY_VERIFIER_PYTHON_AUDIT_RUN_H_
#define LOTTERY_VERIFIER_PYTHON_AUDIT_RUN_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/run/audit_ending.h"
#include "tools/lottery_verifier/base/result.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {

// Runs runAudit on `args` as lottery_audit would: its standard output goes
// to a pipe that Read drains, its standard error is kept for Wait. The
// odds and charts files are moved into place only once Wait is called
// (never after Stop): an audit given up before its end leaves the files
// that were there. Every wait is bounded by a timeout, so that the caller
// can look at its own signals between waits. Not thread-safe: one thread
// at a time calls its members.
class AuditRun {
 public:
  // Starts the audit. Throws std::system_error when no pipe or thread can
  // be had.
  explicit AuditRun(std::vector<std::string> args);
  // Stops the audit and waits for its thread.
  ~AuditRun();
  AuditRun(const AuditRun&) = delete;
  AuditRun& operator=(const AuditRun&) = delete;

  enum class ReadOutcome {
    kBytes,    // bytes were appended
    kEnd,      // the audit closed its end and every byte was read
    kWaiting,  // no byte came within the timeout, or a signal came
  };
  // Waits at most `timeout` for findings' bytes, and appends at most
  // `limit` of them to `*text`. After Stop, gives kEnd. Fails with "read
  // findings: CAUSE", appending nothing.
  Result<ReadOutcome> Read(std::size_t limit, std::chrono::milliseconds timeout,
                           std::string* text);

  // Asks the audit to stop (see AuditControl) and closes the reading end.
  // Does not wait.
  void Stop();

  // Lets the audit move its files into place, and waits at most `timeout`
  // for its end, reading and dropping findings still written. Returns how
  // it ended (its exit status, and the line that says why it failed) once
  // it has (`*err` then receives its standard error), nullopt while it
  // runs.
  std::optional<AuditOutcome> Wait(std::chrono::milliseconds timeout,
                                   std::string* err);

  // Whether the audit's thread has ended.
  bool Ended();

 private:
  // Waits on the audit's thread until Wait or Stop is called; returns
  // whether the files may be moved into place.
  bool mayCommit();

  // Constant after construction.
  const std::vector<std::string> args_;
  // The reading end, -1 once closed; touched only by the caller's thread.
  int readFd_ = -1;
  // Set by Stop; read by the audit's threads, and changed under mutex_ so
  // that mayCommit does not miss it.
  std::atomic<bool> stopped_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  // State below is protected by mutex_.
  bool committing_ = false;  // Wait was called
  bool ended_ = false;       // the job has ended

  // Written by the audit's thread until its job ends, then read by Wait.
  std::string err_;
  AuditOutcome outcome_;
  Worker worker_;
  Worker::Job job_;  // last: waited for before the members above go
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_PYTHON_AUDIT_RUN_H_

// One run of lottery_audit inside the Python process: the audit works on a
// thread of its own while Python reads its findings through a pipe, so that
// findings come as they are made and Python goes on meanwhile.

#ifndef LOTTERY_VERIFIER_PYTHON_AUDIT_RUN_H_
#define LOTTERY_VERIFIER_PYTHON_AUDIT_RUN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tools/lottery_verifier/verify/result.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace lottery_verifier {

// Runs runAudit on `args` as lottery_audit would: its standard output goes
// to a pipe that Read drains, its standard error is kept for Wait. Not
// thread-safe: one thread at a time calls its members.
class AuditRun {
 public:
  // Starts the audit. Throws std::system_error when no pipe or thread can
  // be had.
  explicit AuditRun(std::vector<std::string> args);
  // Closes the pipe (a later write of the audit fails, and it ends with
  // status 2) and waits for the audit.
  ~AuditRun();
  AuditRun(const AuditRun&) = delete;
  AuditRun& operator=(const AuditRun&) = delete;

  // Blocks until findings' bytes come, and appends at most `limit` of them
  // to `*text`. Returns false, appending nothing, once the audit has closed
  // its end and every byte was read. Fails with "read findings: CAUSE".
  Result<bool> Read(std::size_t limit, std::string* text);

  // Closes the reading end: the audit's next write fails. Does not wait.
  void Close();

  // Waits for the audit to end, reading and dropping what it still
  // writes, and returns its exit status; `*err` receives its standard
  // error. Requires: Wait was not called before.
  int Wait(std::string* err);

 private:
  // Constant after construction.
  const std::vector<std::string> args_;
  // The reading end, -1 once closed; touched only by the caller's thread.
  int readFd_ = -1;
  // Written by the audit's thread until its job ends, then read by Wait.
  std::string err_;
  int status_ = 0;
  Worker worker_;
  Worker::Job job_;  // last: waited for before the members above go
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_PYTHON_AUDIT_RUN_H_

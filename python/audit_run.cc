#include "python/audit_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/text/file_error.h"

namespace lottery_verifier {
namespace {

// Keeps from the calling thread and the threads it starts SIGPIPE, so that
// a write to the pipe after Python closed it fails with EPIPE instead of
// ending the process, and the signals that interrupt a program, so that
// they come to a thread of Python's, which waits for them.
void blockSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The writing end of the findings' pipe, closed once.
class PipeEnd {
 public:
  explicit PipeEnd(int fd) : fd_(fd) {}
  ~PipeEnd() { Close(); }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  int Fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

AuditRun::AuditRun(std::vector<std::string> args) : args_(std::move(args)) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  readFd_ = fds[0];
  const int writeFd = fds[1];
  try {
    job_ = worker_.Start([this, writeFd] {
      // Destroyed last, however the job ends.
      struct Ending {
        AuditRun* Run;
        ~Ending() {
          {
            std::lock_guard<std::mutex> lock(Run->mutex_);
            Run->ended_ = true;
          }
          Run->changed_.notify_all();
        }
      } ending{this};
      // The pipe's end is closed however the audit ends, after the findings
      // buffered are written, so that Read comes to the end.
      PipeEnd pipeEnd(writeFd);
      blockSignals();
      Output out(pipeEnd.Fd());
      Output err(&err_);
      AuditControl control;
      control.Stop = &stopped_;
      control.FindingsToStandardOutput = false;
      control.MayCommit = [&] {
        // Every finding is written: Read comes to the end, and the caller
        // to Wait.
        out.Flush();
        pipeEnd.Close();
        return mayCommit();
      };
      outcome_ = runAuditOutcome(args_, out, err, control);
    });
  } catch (...) {
    close(writeFd);
    Stop();
    throw;
  }
}

AuditRun::~AuditRun() {
  Stop();
  try {
    job_.Wait();
  } catch (...) {
    // Nobody is left to be told.
  }
}

Result<AuditRun::ReadOutcome> AuditRun::Read(std::size_t limit,
                                             std::chrono::milliseconds timeout,
                                             std::string* text) {
  if (readFd_ < 0) return ReadOutcome::kEnd;
  pollfd ready{readFd_, POLLIN, 0};
  const int polled = poll(&ready, 1, static_cast<int>(timeout.count()));
  if (polled == 0 || (polled < 0 && errno == EINTR)) {
    return ReadOutcome::kWaiting;
  }
  ssize_t got = -1;
  const std::size_t start = text->size();
  if (polled > 0) {
    text->resize(start + limit);
    got = read(readFd_, text->data() + start, limit);
  }
  if (got < 0) {
    const int error = errno;
    text->resize(start);
    if (error == EINTR) return ReadOutcome::kWaiting;
    return Error{fileErrorText("read", "findings", systemCause(error))};
  }
  text->resize(start + static_cast<std::size_t>(got));
  return got > 0 ? ReadOutcome::kBytes : ReadOutcome::kEnd;
}

void AuditRun::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  if (readFd_ >= 0) close(readFd_);
  readFd_ = -1;
}

bool AuditRun::mayCommit() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return committing_ || stopped_; });
  return !stopped_;
}

std::optional<AuditOutcome> AuditRun::Wait(std::chrono::milliseconds timeout,
                                           std::string* err) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    committing_ = true;
  }
  changed_.notify_all();
  // Findings still written are dropped, so that the audit is not held up
  // by a full pipe.
  std::string rest;
  while (readFd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    rest.clear();
    Result<ReadOutcome> read = Read(1 << 16, left, &rest);
    if (!read || read.value() == ReadOutcome::kEnd) {
      close(readFd_);
      readFd_ = -1;
    } else if (read.value() == ReadOutcome::kWaiting) {
      return std::nullopt;
    }
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [this] { return ended_; })) {
      return std::nullopt;
    }
  }
  job_.Wait();
  *err = std::move(err_);
  return std::move(outcome_);
}

bool AuditRun::Ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

}  // namespace lottery_verifier

#include "python/audit_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <system_error>
#include <utility>

#include "tools/lottery_verifier/audit/audit_command.h"
#include "tools/lottery_verifier/main/output.h"
#include "tools/lottery_verifier/text/file_error.h"

namespace lottery_verifier {
namespace {

// Keeps SIGPIPE from the calling thread and the threads it starts: a write
// to the pipe after Python closed it fails with EPIPE instead of ending
// the process.
void blockBrokenPipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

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
      // The pipe's end is closed however the audit ends, after the findings
      // buffered are written, so that Read comes to the end.
      struct Closer {
        int Fd;
        ~Closer() { close(Fd); }
      } closer{writeFd};
      blockBrokenPipe();
      Output out(writeFd);
      Output err(&err_);
      status_ = runAudit(args_, out, err);
    });
  } catch (...) {
    close(writeFd);
    Close();
    throw;
  }
}

AuditRun::~AuditRun() {
  Close();
  try {
    job_.Wait();
  } catch (...) {
    // Nobody is left to be told.
  }
}

Result<bool> AuditRun::Read(std::size_t limit, std::string* text) {
  if (readFd_ < 0) return false;
  const std::size_t start = text->size();
  text->resize(start + limit);
  ssize_t got;
  do {
    got = read(readFd_, text->data() + start, limit);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    text->resize(start);
    return Error{fileErrorText("read", "findings", systemCause(error))};
  }
  text->resize(start + static_cast<std::size_t>(got));
  return got > 0;
}

void AuditRun::Close() {
  if (readFd_ >= 0) close(readFd_);
  readFd_ = -1;
}

int AuditRun::Wait(std::string* err) {
  std::string rest;
  for (;;) {
    rest.clear();
    Result<bool> more = Read(1 << 16, &rest);
    if (!more || !more.value()) break;
  }
  Close();
  job_.Wait();
  *err = std::move(err_);
  return status_;
}

}  // namespace lottery_verifier

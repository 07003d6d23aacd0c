#include "tools/lottery_verifier/io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/lottery_verifier/text/file_error.h"

namespace lottery_verifier {
namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

std::optional<struct stat> examine(const NamedFile& file) {
  struct stat info;
  const int got = file.Descriptor >= 0 ? ::fstat(file.Descriptor, &info)
                                       : ::stat(file.Name.c_str(), &info);
  if (got != 0) return std::nullopt;
  return info;
}

// The file a symbolic link at `path` names, or `path` itself.
std::string followLinks(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    return path;
  }
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary files of the ReplacementFiles not yet committed, removed
// when the run is ended by a signal. An object takes a free slot, names
// its file in it, and lets it go once the file is gone or in place; the
// handler reads only the slots that name a file.
struct PendingSlot {
  std::atomic<bool> Taken{false};
  std::atomic<bool> Named{false};
  char Name[PATH_MAX + 1];
};
static_assert(std::atomic<bool>::is_always_lock_free);
constexpr int kPendingSlots = 4;
PendingSlot pendingTemporaries[kPendingSlots];

void removePendingAndRaise(int signalNumber) {
  for (PendingSlot& slot : pendingTemporaries) {
    if (slot.Named.load()) ::unlink(slot.Name);
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Removes `temporary` if the run is interrupted, hung up or terminated
// before the file is committed, keeping signals that are ignored ignored.
// Returns the slot to let go (forgetPending), or -1 when none was free.
int removeOnSignal(const std::string& temporary) {
  if (temporary.size() > PATH_MAX) return -1;
  int taken = -1;
  for (int k = 0; k < kPendingSlots && taken < 0; ++k) {
    bool free = false;
    if (pendingTemporaries[k].Taken.compare_exchange_strong(free, true)) {
      taken = k;
    }
  }
  if (taken < 0) return -1;
  std::memcpy(pendingTemporaries[taken].Name, temporary.c_str(),
              temporary.size() + 1);
  pendingTemporaries[taken].Named.store(true);
  for (int signalNumber : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction old;
    if (::sigaction(signalNumber, nullptr, &old) != 0 ||
        old.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = removePendingAndRaise;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
  }
  return taken;
}

// The temporary file of `slot` is gone or in place: nothing to remove any
// more.
void forgetPending(int slot) {
  if (slot < 0) return;
  pendingTemporaries[slot].Named.store(false);
  pendingTemporaries[slot].Taken.store(false);
}

// Where an output's bytes end up: the file's device and inode, and, for a
// name that does not exist yet, the name within the folder so identified.
struct OutputPlace {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string NewName;  // empty when the file exists
};

// The place of `output`; none for a file that any number of outputs may
// share, and for one whose folder cannot be examined.
std::optional<OutputPlace> placeOf(const NamedFile& output) {
  if (std::optional<struct stat> info = examine(output)) {
    // A folder cannot be opened as an output, which says so itself.
    if (S_ISCHR(info->st_mode) || S_ISDIR(info->st_mode)) return std::nullopt;
    return OutputPlace{info->st_dev, info->st_ino, ""};
  }
  if (output.Descriptor >= 0) return std::nullopt;
  // Not there yet (or a link to nothing, which is then replaced): the file
  // is made in the folder, under the name's last part.
  const std::string base = baseOf(output.Name);
  struct stat folder;
  if (base.empty() || ::stat(folderOf(output.Name).c_str(), &folder) != 0) {
    return std::nullopt;
  }
  return OutputPlace{folder.st_dev, folder.st_ino, base};
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Status checkOutputsAreNotInputs(std::span<const NamedFile> outputs,
                                std::span<const NamedFile> inputs) {
  for (const NamedFile& output : outputs) {
    const std::optional<struct stat> out = examine(output);
    if (!out || (output.Descriptor >= 0 && !S_ISREG(out->st_mode))) continue;
    for (const NamedFile& input : inputs) {
      const std::optional<struct stat> in = examine(input);
      if (in && in->st_dev == out->st_dev && in->st_ino == out->st_ino) {
        return Error{output.Name + " is the same file as input " + input.Name};
      }
    }
  }
  return Status();
}

Status checkOutputsAreDistinct(std::span<const NamedFile> outputs) {
  std::vector<std::optional<OutputPlace>> places;
  for (const NamedFile& output : outputs) {
    const std::optional<OutputPlace> place = placeOf(output);
    for (std::size_t k = 0; place && k < places.size(); ++k) {
      const std::optional<OutputPlace>& earlier = places[k];
      if (earlier && earlier->Device == place->Device &&
          earlier->Inode == place->Inode &&
          earlier->NewName == place->NewName) {
        const NamedFile& other = outputs[k];
        return Error{
            output.Name + " is the same file as " +
            (other.Descriptor >= 0 ? other.Name : "output " + other.Name)};
      }
    }
    places.push_back(place);
  }
  return Status();
}

ReplacementFile::ReplacementFile(std::string path, std::string target,
                                 std::string temporary, int fd, int pending)
    : path_(std::move(path)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      fd_(fd),
      pending_(pending) {}

Result<std::unique_ptr<ReplacementFile>> ReplacementFile::Create(
    std::string path) {
  auto openError = [&](int errorNumber) {
    return Error{fileErrorText("open", path, systemCause(errorNumber))};
  };
  if (path.empty() || path.find('\0') != std::string::npos) {
    return openError(path.empty() ? ENOENT : EINVAL);
  }
  std::string target = followLinks(path);
  struct stat info;
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return openError(EISDIR);
  if (exists && !S_ISREG(info.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return openError(errno);
    return std::unique_ptr<ReplacementFile>(
        new ReplacementFile(std::move(path), std::move(target), "", fd, -1));
  }
  std::string temporary = folderOf(target) + "/." + baseOf(target) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return openError(errno);
  if (::fchmod(fd, exists ? (info.st_mode & 07777) : newFileMode()) != 0) {
    const int cause = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return openError(cause);
  }
  const int pending = removeOnSignal(temporary);
  return std::unique_ptr<ReplacementFile>(new ReplacementFile(
      std::move(path), std::move(target), std::move(temporary), fd, pending));
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  forgetPending(pending_);
}

Error ReplacementFile::failure(std::string_view operation,
                               int errorNumber) const {
  return Error{fileErrorText(operation, path_, systemCause(errorNumber))};
}

Status ReplacementFile::flush() {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return failure("write", written < 0 ? errno : EIO);
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer_.clear();
  return Status();
}

Status ReplacementFile::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() < kBufferBytes) return Status();
  return flush();
}

Status ReplacementFile::Finish() {
  if (finished_) return Status();
  if (fd_ < 0) return failure("write", EBADF);  // its close failed
  if (Status flushed = flush(); !flushed) return flushed;
  if (!temporary_.empty() && ::fsync(fd_) != 0) return failure("write", errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && errno != EINTR) return failure("write", errno);
  finished_ = true;
  return Status();
}

Status ReplacementFile::Commit() {
  if (Status finished = Finish(); !finished) return finished;
  if (!temporary_.empty() &&
      std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return failure("write", errno);
  }
  committed_ = true;
  forgetPending(pending_);
  pending_ = -1;
  return Status();
}

}  // namespace lottery_verifier

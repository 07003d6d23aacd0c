// Output files that never destroy evidence: an output is refused when it
// is one of the inputs, and a file is replaced only once it is complete.

#ifndef LOTTERY_VERIFIER_IO_OUTPUT_FILE_H_
#define LOTTERY_VERIFIER_IO_OUTPUT_FILE_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"

namespace lottery_verifier {

// A file named on the command line, or a standard descriptor: "-" for
// standard input as an input, standard output as an output.
struct NamedFile {
  std::string Name;     // as given; for a descriptor, what messages call it
  int Descriptor = -1;  // >= 0 for a standard descriptor, Name then unused
};

// Succeeds when no output is the same file (device and inode) as an input.
// Outputs that do not exist yet, and descriptors that are not regular
// files, are no input's. Fails with "OUTPUT is the same file as input
// INPUT" for the first such pair; an input that cannot be examined is
// left to the reading that follows.
Status checkOutputsAreNotInputs(std::span<const NamedFile> outputs,
                                std::span<const NamedFile> inputs);

// Succeeds when no two of `outputs` would be written to the same file: the
// same device and inode, or, for names that do not exist yet, the same
// name in the same folder ("new.txt" and "./new.txt"). A character device
// (/dev/null, a terminal) may be named more than once, as its writes are
// kept apart by nobody anyway; a standard descriptor counts unless it is
// one. Fails with "OUTPUT is the same file as output EARLIER" (or "as
// standard output") for the first such pair, in the order of `outputs`;
// a folder that cannot be examined is left to the opening that follows.
Status checkOutputsAreDistinct(std::span<const NamedFile> outputs);

// A file written beside its place and moved onto it only when Commit()
// succeeds, so that a failed, interrupted or killed run leaves what was
// there before. An existing place that is not a regular file (a device, a
// pipe) is written directly instead. A symbolic link is followed: the file
// it names is replaced. A run ended by SIGHUP, SIGINT or SIGTERM removes
// the temporary files (unless the signal is handled or ignored otherwise)
// of up to four objects at a time; one ended by SIGKILL leaves them beside
// the old files. Each object is used by one thread.
class ReplacementFile {
 public:
  // Creates the temporary file beside `path` with the permissions a new
  // file gets (those of the file it replaces, if any). Fails with
  // "open PATH: cause".
  static Result<std::unique_ptr<ReplacementFile>> Create(std::string path);

  // Removes the temporary file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Appends `bytes`. Fails with "write PATH: cause".
  Status Write(std::string_view bytes);

  // Writes out what is held and closes the file, which is not yet in its
  // place; so that several files are moved only once all are written.
  // Fails with "write PATH: cause".
  Status Finish();

  // Finishes the file, and moves it onto its place. Fails with "write
  // PATH: cause" (the old file then kept).
  Status Commit();

 private:
  ReplacementFile(std::string path, std::string target, std::string temporary,
                  int fd, int pending);
  Status flush();
  Error failure(std::string_view operation, int errorNumber) const;

  std::string path_;       // as given, for messages
  std::string target_;     // the file replaced
  std::string temporary_;  // empty when writing the target directly
  int fd_;                 // -1 once closed
  int pending_;  // the slot naming temporary_ to a signal's handler, or -1
  std::string buffer_;
  bool finished_ = false;
  bool committed_ = false;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_OUTPUT_FILE_H_

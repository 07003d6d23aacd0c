// Helpers of the lottery_audit tests: a temporary folder, files in it (plain
// or gzip-compressed), and
// running a built program with its streams captured.

#ifndef LOTTERY_VERIFIER_TESTS_AUDIT_AUDIT_TEST_SUPPORT_H_
#define LOTTERY_VERIFIER_TESTS_AUDIT_AUDIT_TEST_SUPPORT_H_

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace lottery_verifier {

// A folder under /tmp, removed with its files at the end of the scope.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/lv_audit_XXXXXX";
    path_ = ::mkdtemp(name) != nullptr ? name : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Returns the path of `name` in the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

  // Writes `content` to `name` and returns its path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  // Writes `content` gzip-compressed to `name` and returns its path, or ""
  // when it cannot be opened, written or closed.
  std::string WriteGzip(const std::string& name,
                        const std::string& content) const {
    gzFile file = gzopen(Path(name).c_str(), "wb");
    if (file == nullptr) return "";
    const bool written =
        gzwrite(file, content.data(), static_cast<unsigned>(content.size())) ==
        static_cast<int>(content.size());
    return gzclose(file) == Z_OK && written ? Path(name) : "";
  }

 private:
  std::string path_;
};

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Quotes `text` for the shell.
inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct ProgramRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs `program` with `args`, standard input from `stdinPath` (/dev/null
// when empty), in `dir`; captures its streams and exit status.
inline ProgramRun runProgram(const TempDir& dir, const std::string& program,
                             const std::vector<std::string>& args,
                             const std::string& stdinPath = "") {
  std::string command = shellQuote(program);
  for (const std::string& arg : args) {
    command.append(" ").append(shellQuote(arg));
  }
  command += " <" + shellQuote(stdinPath.empty() ? "/dev/null" : stdinPath) +
             " >" + shellQuote(dir.Path("run.out")) + " 2>" +
             shellQuote(dir.Path("run.err"));
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.Out = readWhole(dir.Path("run.out"));
  run.Err = readWhole(dir.Path("run.err"));
  return run;
}

// Splits text into its lines, without their line breaks.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TESTS_AUDIT_AUDIT_TEST_SUPPORT_H_

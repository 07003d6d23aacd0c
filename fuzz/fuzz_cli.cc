// Fuzzes the option parser and the command dispatch with argument vectors
// cut from the input at NUL bytes. Checks the exit status and streams, and
// that every row of an inspection table names the reward verify-ichiban
// gives for that slot. verify-file is left to the receipt target, since a
// fuzzed path could name a pipe that never ends.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/verifier/cli.h"

namespace lv = lottery_verifier;

namespace {

int run(const std::vector<std::string>& args, std::string* out,
        std::string* err) {
  lv::Output o(out), e(err);
  int status = lv::runCommandLine(args, o, e);
  o.Flush();
  e.Flush();
  return status;
}

// Returns "\n%-10d | %-10d | ": a line break and the start of table row k
// holding reward `id`.
std::string rowStart(std::size_t k, std::string_view id) {
  std::string row(1, '\n');
  row += std::to_string(k);
  row.resize(std::max<std::size_t>(row.size(), 11), ' ');
  row += " | ";
  row += id;
  row.resize(std::max<std::size_t>(row.size(), 24), ' ');
  return row + " | ";
}

// Checks that the rows of an inspection report, in order, name the rewards
// verify-ichiban gives for the same slots. Seeds and names may hold line
// breaks, so rows are looked for in sequence rather than split into lines.
void checkTableAgainstSlots(const std::vector<std::string>& args,
                            const std::string& report) {
  std::size_t at = report.find("SLOT (NO.) | REWARD ID  | NAME\n");
  for (std::size_t k = 1; at != std::string::npos && k <= 40; ++k) {
    std::vector<std::string> verify = {"verify-ichiban",
                                       "--slot=" + std::to_string(k)};
    verify.insert(verify.end(), args.begin() + 1, args.end());
    std::string out, err;
    if (run(verify, &out, &err) != 0) std::abort();
    // The verdict is the line before the report's closing rule; the seed,
    // echoed above it, may hold the same words and line breaks.
    const std::string_view closing =
        "\n========================================\n";
    const std::string_view verdict = "VERIFIED RESULT: Reward ID = ";
    if (!out.ends_with(closing)) return;  // past the last slot
    const std::size_t end = out.size() - closing.size();
    const std::size_t line = out.rfind('\n', end - 1) + 1;
    if (out.compare(line, verdict.size(), verdict) != 0) return;
    std::string id =
        out.substr(line + verdict.size(), end - line - verdict.size());
    at = report.find(rowStart(k, id), at);
    if (at == std::string::npos) std::abort();
    ++at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    std::size_t cut = rest.find('\0');
    args.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
  }
  if (!args.empty() && args[0] == "verify-file") return 0;
  std::string out, err;
  int status = run(args, &out, &err);
  if (status == 2) {
    if (!out.empty() || err.find("Usage of ") == std::string::npos)
      std::abort();
  } else if (status != 0 || (!err.empty() && err.rfind("Usage of ", 0) != 0)) {
    std::abort();
  }
  if (status == 0 && !args.empty() && args[0] == "inspect-ichiban") {
    checkTableAgainstSlots(args, out);
  }
  return 0;
}

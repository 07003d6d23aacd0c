// Writes lottery_audit's and the cluster's option rows to standard output,
// one JSON object a line ({"command", "name", "kind", "default", "names",
// "help"}), for the tests that hold the module, the page and the manual
// page to the rows (tests/package/option_table_test.py).

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"

namespace lottery_verifier {
namespace {

std::string jsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + '"';
}

template <typename Target>
void writeRows(std::string_view command,
               std::span<const OptionRow<Target>> rows) {
  for (const OptionRow<Target>& row : rows) {
    std::string names;
    for (const std::string& name : row.Names) {
      names += names.empty() ? "" : ",";
      names += jsonString(name);
    }
    std::printf(
        "{\"command\":%s,\"name\":%s,\"kind\":%s,\"default\":%s,"
        "\"names\":[%s],\"help\":%s}\n",
        jsonString(command).c_str(), jsonString(row.Def.Name).c_str(),
        jsonString(row.KindName).c_str(), jsonString(row.Default).c_str(),
        names.c_str(), jsonString(row.Def.Help).c_str());
  }
}

}  // namespace
}  // namespace lottery_verifier

int main() {
  using namespace lottery_verifier;
  writeRows(kAuditProgram, auditOptionRows());
  writeRows(kClusterProgram, clusterOptionRows());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

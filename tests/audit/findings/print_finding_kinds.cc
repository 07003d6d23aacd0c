// Prints kFindingKindTable as JSON Lines, a line per kind in the table's
// order, for the tests that hold the page's and the Python module's lists
// of kinds to it (finding_kinds_test.py):
//   {"name":"odds-drift","of":"list","counts":true,"screen":"odds-drift",
//    "members":[["weights","text"],...],"alternative":[...]}
// "screen" is null for a kind that no screen makes, "alternative" empty
// for a kind of one form.

#include <cstdio>
#include <string>

#include "tools/lottery_verifier/audit/findings/findings.h"

namespace lottery_verifier {
namespace {

void writeMembers(std::string_view key, const FindingMembers& members,
                  JsonWriter* json) {
  json->Key(key).BeginArray();
  for (const FindingMember& member : members) {
    if (member.Name.empty()) break;
    json->BeginArray()
        .Text(member.Name)
        .Text(memberTypeName(member.Type))
        .EndArray();
  }
  json->EndArray();
}

std::string tableLines() {
  std::string text;
  JsonWriter json(&text);
  for (const FindingKindInfo& info : kFindingKindTable) {
    json.BeginObject()
        .Text("name", info.Name)
        .Text("of", findingSubjectName(info.Subject))
        .Key("counts")
        .Raw(info.CountsAsFinding ? "true" : "false")
        .Key("screen");
    if (info.Screen.empty()) {
      json.Null();
    } else {
      json.Text(info.Screen);
    }
    writeMembers("members", info.Members, &json);
    writeMembers("alternative", info.Alternative, &json);
    json.EndObject().EndLine();
  }
  return text;
}

}  // namespace
}  // namespace lottery_verifier

int main() {
  const std::string text = lottery_verifier::tableLines();
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

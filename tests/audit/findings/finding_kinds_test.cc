// The table of finding kinds against its writer: each row's members, by
// the calls of their types, make a finding that reads back with the row's
// keys in order and values of the row's types; any other call, key or
// number of members is told apart (FindingWriter::Conforms, which the
// asserts of the sanitizer builds check on every finding).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/findings/findings.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"
#include "tools/lottery_verifier/audit/screens/screen_tests.h"
#include "tools/lottery_verifier/io/json_reader.h"

namespace lottery_verifier {
namespace {

// The writer's calls, each with a value of its own.
enum class Call { kText, kInteger, kUnsigned, kRawNumber, kRawNull };
constexpr Call kCalls[] = {Call::kText, Call::kInteger, Call::kUnsigned,
                           Call::kRawNumber, Call::kRawNull};

void write(FindingWriter& finding, std::string_view name, Call call) {
  switch (call) {
    case Call::kText:
      finding.Text(name, "x");
      break;
    case Call::kInteger:
      finding.Integer(name, -5);
      break;
    case Call::kUnsigned:
      finding.Unsigned(name, 18446744073709551615u);
      break;
    case Call::kRawNumber:
      finding.Raw(name, "2.5e-07");
      break;
    case Call::kRawNull:
      finding.Raw(name, "null");
      break;
  }
}

// The calls that write a member of each type, from the meaning of the
// types (not from the writer's code).
std::vector<Call> callsOf(MemberType type) {
  switch (type) {
    case MemberType::kText:
      return {Call::kText};
    case MemberType::kInteger:
      return {Call::kInteger};
    case MemberType::kUnsigned:
      return {Call::kUnsigned};
    case MemberType::kNumber:
      return {Call::kRawNumber, Call::kRawNull};
    case MemberType::kIntegerOrNull:
      return {Call::kInteger, Call::kRawNull};
    case MemberType::kTextOrNumber:
      return {Call::kText, Call::kRawNumber, Call::kRawNull};
  }
  return {};
}

std::vector<FindingMember> membersOf(const FindingMembers& form) {
  std::vector<FindingMember> members;
  for (const FindingMember& member : form) {
    if (!member.Name.empty()) members.push_back(member);
  }
  return members;
}

// The forms of a row: its members, and its alternative when it has one.
std::vector<std::vector<FindingMember>> formsOf(const FindingKindInfo& row) {
  std::vector<std::vector<FindingMember>> forms{membersOf(row.Members)};
  if (!row.Alternative[0].Name.empty()) {
    forms.push_back(membersOf(row.Alternative));
  }
  return forms;
}

// Whether the value the reader is at is one of `type`, as JSON reads it.
bool readsAs(JsonReader& reader, MemberType type) {
  const JsonKind kind = reader.PeekKind();
  if (kind == JsonKind::kString) {
    reader.SkipValue();
    return type == MemberType::kText || type == MemberType::kTextOrNumber;
  }
  if (kind == JsonKind::kNull) {
    reader.SkipValue();
    return type == MemberType::kNumber || type == MemberType::kIntegerOrNull ||
           type == MemberType::kTextOrNumber;
  }
  if (kind != JsonKind::kNumber) return false;
  const std::string_view number = reader.ReadNumber();
  const bool integer = number.find_first_of(".eE") == std::string_view::npos;
  switch (type) {
    case MemberType::kText:
      return false;
    case MemberType::kInteger:
    case MemberType::kIntegerOrNull:
      return integer;
    case MemberType::kUnsigned:
      return integer && number[0] != '-';
    case MemberType::kNumber:
    case MemberType::kTextOrNumber:
      return true;
  }
  return false;
}

TEST(FindingKindTable, RowsAreWellFormed) {
  std::set<std::string_view> names;
  for (const FindingKindInfo& row : kFindingKindTable) {
    SCOPED_TRACE(row.Name);
    EXPECT_FALSE(row.Name.empty());
    EXPECT_TRUE(names.insert(row.Name).second) << "named twice";
    for (const FindingMembers* form : {&row.Members, &row.Alternative}) {
      // Members come first, the unused ones after them; no key is given
      // twice, nor one that every finding has already.
      std::set<std::string_view> keys{json_key::kFile, json_key::kLine,
                                      json_key::kFinding};
      bool ended = false;
      for (const FindingMember& member : *form) {
        if (member.Name.empty()) {
          ended = true;
          continue;
        }
        EXPECT_FALSE(ended) << member.Name << " after an unused member";
        EXPECT_TRUE(keys.insert(member.Name).second) << member.Name;
      }
    }
    EXPECT_FALSE(row.Members[0].Name.empty()) << "a kind without members";
    // A screen's test is about a list or a player, never one record.
    if (!row.Screen.empty()) {
      EXPECT_NE(row.Subject, FindingSubject::kRecord);
    }
  }
}

// Each screen of the screens' table makes exactly one kind, and every
// kind with a screen names one of them.
TEST(FindingKindTable, ScreensAreTheScreensTables) {
  std::vector<std::string_view> screens;
  for (const FindingKindInfo& row : kFindingKindTable) {
    if (!row.Screen.empty()) screens.push_back(row.Screen);
  }
  std::vector<std::string_view> want;
  for (const ScreenDef* screen : kScreenTable) {
    want.push_back(screen->Name);
    EXPECT_EQ(findingKindInfo(screen->Kind).Screen, screen->Name);
  }
  std::sort(screens.begin(), screens.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(screens, want);
}

// Every form of every row, written by the calls of its members' types,
// conforms and reads back as the row says: "file", "line", "finding",
// then the members' keys in order with values of their types.
TEST(FindingWriter, WritesEachRowAsItsTypesSay) {
  for (const FindingKindInfo& row : kFindingKindTable) {
    for (const std::vector<FindingMember>& form : formsOf(row)) {
      // Each member by each call its type allows, the others by the first.
      for (std::size_t varied = 0; varied < form.size(); ++varied) {
        for (Call call : callsOf(form[varied].Type)) {
          SCOPED_TRACE(std::string(row.Name) + " " +
                       std::string(form[varied].Name));
          std::string text;
          FindingWriter finding(&text, "day1.jsonl", 7, row.Kind);
          for (std::size_t k = 0; k < form.size(); ++k) {
            write(finding, form[k].Name,
                  k == varied ? call : callsOf(form[k].Type)[0]);
            EXPECT_TRUE(finding.Conforms());
          }
          finding.Finish();
          EXPECT_TRUE(finding.Conforms());
          ASSERT_EQ(text.back(), '\n');
          text.pop_back();
          ASSERT_TRUE(checkJsonSyntax(text).has_value()) << text;
          JsonReader reader(text);
          reader.EnterObject();
          std::string key;
          ASSERT_TRUE(reader.NextMember(&key));
          EXPECT_EQ(key, "file");
          EXPECT_EQ(reader.ReadString(), "day1.jsonl");
          ASSERT_TRUE(reader.NextMember(&key));
          EXPECT_EQ(key, "line");
          EXPECT_EQ(reader.ReadNumber(), "7");
          ASSERT_TRUE(reader.NextMember(&key));
          EXPECT_EQ(key, "finding");
          EXPECT_EQ(reader.ReadString(), row.Name);
          for (const FindingMember& member : form) {
            ASSERT_TRUE(reader.NextMember(&key));
            EXPECT_EQ(key, member.Name);
            EXPECT_TRUE(readsAs(reader, member.Type)) << key << " in " << text;
          }
          EXPECT_FALSE(reader.NextMember(&key)) << text;
        }
      }
    }
  }
}

// A member by a call its type does not allow, under another key, one
// missing at the end, or one too many: the finding does not conform.
TEST(FindingWriter, ToldApartFromTheRow) {
  // Whether the first `k` members of every form of `row` conform, then the
  // member `name` by `call`, then the rest of the form up to `end`.
  auto conforms = [](const FindingKindInfo& row,
                     const std::vector<FindingMember>& form, std::size_t k,
                     std::string_view name, Call call, bool finish) {
    std::string text;
    FindingWriter finding(&text, "f", 1, row.Kind,
                          FindingWriter::OnFault::kRecord);
    for (std::size_t j = 0; j < k; ++j) {
      write(finding, form[j].Name, callsOf(form[j].Type)[0]);
    }
    if (!name.empty()) write(finding, name, call);
    if (finish) finding.Finish();
    return finding.Conforms();
  };
  for (const FindingKindInfo& row : kFindingKindTable) {
    const std::vector<std::vector<FindingMember>> forms = formsOf(row);
    for (const std::vector<FindingMember>& form : forms) {
      for (std::size_t k = 0; k < form.size(); ++k) {
        SCOPED_TRACE(std::string(row.Name) + " " + std::string(form[k].Name));
        for (Call call : kCalls) {
          const std::vector<Call> allowed = callsOf(form[k].Type);
          // Another form may have a member of another type at k.
          bool inAnotherForm = false;
          for (const std::vector<FindingMember>& other : forms) {
            if (&other == &form || k >= other.size()) continue;
            const std::vector<Call> its = callsOf(other[k].Type);
            inAnotherForm =
                inAnotherForm ||
                (other[k].Name == form[k].Name &&
                 std::find(its.begin(), its.end(), call) != its.end() &&
                 std::equal(form.begin(), form.begin() + k, other.begin(),
                            [](const FindingMember& a, const FindingMember& b) {
                              return a.Name == b.Name && a.Type == b.Type;
                            }));
          }
          const bool fits =
              std::find(allowed.begin(), allowed.end(), call) != allowed.end();
          EXPECT_EQ(conforms(row, form, k, form[k].Name, call, false),
                    fits || inAnotherForm)
              << static_cast<int>(call);
        }
        EXPECT_FALSE(conforms(row, form, k, "not_a_member",
                              callsOf(form[k].Type)[0], false));
      }
      // Ended early: conforms only where a shorter form ends there.
      const std::size_t shortest =
          membersOf(row.Alternative).empty()
              ? form.size()
              : std::min(membersOf(row.Members).size(),
                         membersOf(row.Alternative).size());
      for (std::size_t k = 0; k < shortest; ++k) {
        EXPECT_FALSE(conforms(row, form, k, "", Call::kText, true))
            << row.Name << " ended after " << k;
      }
      EXPECT_TRUE(conforms(row, form, form.size(), "", Call::kText, true));
      EXPECT_FALSE(conforms(row, form, form.size(), "extra", Call::kText, true))
          << row.Name;
    }
  }
}

// Raw of anything but a number or null is no member of a number type.
TEST(FindingWriter, RawMustBeANumberOrNull) {
  struct Case {
    std::string_view json;
    bool fits;
  };
  const Case cases[] = {
      {"0", true},       {"-0", true},     {"12", true},   {"1.5", true},
      {"2.5e-07", true}, {"1E+30", true},  {"null", true}, {"", false},
      {"01", false},     {"1.", false},    {".5", false},  {"+1", false},
      {"1e", false},     {"\"1\"", false}, {"nan", false}, {"inf", false},
      {"true", false},   {"1 ", false},    {"--1", false}, {"0x10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(isJsonNumberOrNull(c.json), c.fits);
    std::string text;
    FindingWriter finding(&text, "f", 1, FindingKind::kDisclosureMismatch,
                          FindingWriter::OnFault::kRecord);
    finding.Text("weights", "1:5").Integer("id", 1).Raw("disclosed", c.json);
    EXPECT_EQ(finding.Conforms(), c.fits);
  }
}

}  // namespace
}  // namespace lottery_verifier

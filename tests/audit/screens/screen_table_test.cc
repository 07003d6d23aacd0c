// The screens table and what follows from its rows: --screens and its help,
// the finding each row writes, and what each row asks the book to count.

#include "tools/lottery_verifier/audit/screens/screen_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {
namespace {

// A screen's name is its finding's, and each row is one screen of its own.
TEST(ScreenTable, RowsNameDistinctScreensAfterTheirFindings) {
  std::set<std::string_view> names;
  std::set<FindingKind> kinds;
  for (std::size_t k = 0; k < kScreens; ++k) {
    const ScreenDef& row = *kScreenTable[k];
    SCOPED_TRACE(row.Name);
    EXPECT_TRUE(names.insert(row.Name).second);
    EXPECT_TRUE(kinds.insert(row.Kind).second);
    EXPECT_EQ(row.Name, findingName(row.Kind));
    EXPECT_EQ(findScreen(row.Name), k);
    EXPECT_EQ(screenOfKind(row.Kind), k);
    EXPECT_NE(row.Run, nullptr);
    EXPECT_NE(row.Write, nullptr);
    EXPECT_TRUE(kAllScreens[k]);
    // Lower-case words joined by hyphens: no separator of --screens, and
    // nothing a page, a manual or a shell would need to quote.
    EXPECT_TRUE(std::regex_match(std::string(row.Name),
                                 std::regex("[a-z]+(-[a-z]+)*")));
  }
  EXPECT_FALSE(findScreen(""));
  EXPECT_FALSE(findScreen("odds"));
  EXPECT_FALSE(screenOfKind(FindingKind::kMismatch));
}

Result<ParseOutcome> parseScreens(const std::string& value,
                                  AuditOptions* options) {
  const std::vector<std::string> args = {"-screens=" + value, "ledger.jsonl"};
  OptionSet set = auditOptionSet();
  return parseAuditOptions(args, set, options);
}

// --screens takes each row's name and selects that row alone; its help and
// its message name every row, in order.
TEST(ScreenTable, ScreensOptionFollowsTheRows) {
  std::string names;
  for (const ScreenDef* row : kScreenTable) {
    names += names.empty() ? "" : ", ";
    names += row->Name;
  }
  std::string all;
  for (std::size_t k = 0; k < kScreens; ++k) {
    SCOPED_TRACE(kScreenTable[k]->Name);
    AuditOptions options;
    ASSERT_TRUE(parseScreens(std::string(kScreenTable[k]->Name), &options));
    ScreenSet want{};
    want[k] = true;
    EXPECT_EQ(options.Screens, want);
    all += all.empty() ? "" : ",";
    all += kScreenTable[k]->Name;
  }
  AuditOptions options;
  ASSERT_TRUE(parseScreens(all, &options));
  EXPECT_EQ(options.Screens, kAllScreens);
  EXPECT_EQ(AuditOptions().Screens, kAllScreens);

  const Result<ParseOutcome> bad = parseScreens("lucky-user,bogus", &options);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message,
            "invalid value \"lucky-user,bogus\" for flag -screens: must name "
            "screens from " +
                names + ", separated by commas");

  std::string listing;
  {
    Output err(&listing);
    auditOptionSet().PrintListing(err);
  }
  EXPECT_NE(listing.find("Statistical screens to run, separated by commas "
                         "(default all: " +
                         names + ")\n"),
            std::string::npos)
      << listing;
}

// The members after "file", "line" and "finding", in order.
std::vector<std::string> membersOf(const std::string& line) {
  std::vector<std::string> keys;
  bool inString = false;
  std::string token;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (inString) {
      if (c == '\\') {
        token += line[++k];
      } else if (c == '"') {
        inString = false;
        if (k + 1 < line.size() && line[k + 1] == ':') keys.push_back(token);
      } else {
        token += c;
      }
    } else if (c == '"') {
      inString = true;
      token.clear();
    }
  }
  if (keys.size() >= 3) keys.erase(keys.begin(), keys.begin() + 3);
  return keys;
}

std::vector<std::string> expected(const FindingMembers& members) {
  std::vector<std::string> keys;
  for (const FindingMember& member : members) {
    if (!member.Name.empty()) keys.emplace_back(member.Name);
  }
  return keys;
}

// Each row writes the members of its kind's row in kFindingKindTable: the
// subject written before it ("weights" or "user_id"), then its own.
TEST(ScreenTable, EachRowWritesItsKindsMembers) {
  static const std::string kWeights = "1:1,2:9";
  for (const ScreenDef* row : kScreenTable) {
    SCOPED_TRACE(row->Name);
    const FindingKindInfo& info = findingKindInfo(row->Kind);
    ScreenTest test;
    test.Kind = row->Kind;
    test.Weights = &kWeights;
    test.Count = 12;
    test.Top = 3;
    test.Expected = 1.5;
    test.P = 0.25;
    test.Adjusted = 0.5;
    test.Time = 1700000000;
    std::vector<ScreenTest> forms;
    if (row->Kind != FindingKind::kLuckyUser &&
        row->Kind != FindingKind::kWithheldTop) {
      test.Chi = ChiSquareTest{7.5, 2, 0.25};
      forms.push_back(test);
      test.Chi.reset();
    }
    // odds-deviation's exact test of rare entries is its second form.
    if (row->Kind == FindingKind::kOddsDeviation || forms.empty()) {
      forms.push_back(test);
    }
    for (std::size_t f = 0; f < forms.size(); ++f) {
      std::string line;
      FindingWriter finding(&line, "ledger.jsonl", 4, row->Kind);
      if (row->Kind == FindingKind::kLuckyUser) {
        finding.Integer("user_id", 7);
      } else {
        finding.Text("weights", kWeights);
      }
      row->Write(forms[f], finding);
      finding.Finish();
      EXPECT_EQ(membersOf(line),
                expected(f == 0 ? info.Members : info.Alternative))
          << line;
    }
  }
}

// A row's needs, and the charts', come out of screenNeeds with the parts
// they imply; nothing is asked when no screen runs and no charts are
// written.
TEST(ScreenTable, NeedsFollowTheRowsRun) {
  const ScreenSet none{};
  const ScreenNeeds nothing = screenNeeds(none, false);
  EXPECT_FALSE(nothing.Issues || nothing.Lists || nothing.Users ||
               nothing.Windows || nothing.Gaps);
  for (std::size_t k = 0; k < kScreens; ++k) {
    SCOPED_TRACE(kScreenTable[k]->Name);
    ScreenSet only{};
    only[k] = true;
    const ScreenNeeds got = screenNeeds(only, false);
    const ScreenNeeds want = impliedNeeds(kScreenTable[k]->Needs);
    EXPECT_EQ(got.Issues, want.Issues);
    EXPECT_EQ(got.Lists, want.Lists);
    EXPECT_EQ(got.Users, want.Users);
    EXPECT_EQ(got.Windows, want.Windows);
    EXPECT_EQ(got.Gaps, want.Gaps);
    // Every screen reads something of the book.
    EXPECT_TRUE(got.Issues);
  }
  const ScreenNeeds all = screenNeeds(kAllScreens, false);
  EXPECT_TRUE(all.Issues && all.Lists && all.Users && all.Windows && all.Gaps);
}

}  // namespace
}  // namespace lottery_verifier

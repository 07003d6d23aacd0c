// Runs the syntax check and the reader over the public JSON parsing suite,
// read in place from the folder LV_JSON_SUITE_DIR names (by default
// shared/jsontestsuite/test_parsing beside the repository). Without it the
// tests are skipped, or fail when LV_REQUIRE_JSON_SUITE is set.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/lottery_verifier/io/json_reader.h"

namespace lottery_verifier {
namespace {

namespace fs = std::filesystem;

// The folder is fixed when the tests are built, since the macro is replaced by its text; pointing
// the tests at another copy of the suite takes a new build.
const fs::path kSuiteDir = LV_JSON_SUITE_DIR;

std::string readFile(const fs::path& path) {
  // Binary mode, because the documents are tested byte for byte and some platforms would otherwise
  // translate line ends.
  std::ifstream in(path, std::ios::binary);
  // Reading through the stream buffer keeps blanks and zero bytes, which formatted input would
  // skip or split at. The empty braces make the iterator that marks the end.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The suite's documents whose names start with `prefix`, by name.
std::map<std::string, std::string> suiteDocuments(std::string_view prefix) {
  // A directory is listed in no particular order; the map sorts by name, which keeps runs alike
  // and lets the open cases be compared with their table name by name.
  std::map<std::string, std::string> documents;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSuiteDir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) documents[name] = readFile(entry.path());
  }
  return documents;
}

// Guards the tests that need the folder. A failure or a skip in SetUp keeps GoogleTest from
// running the test's body, so the directory is not opened when it is missing.
class JsonTestSuite : public testing::Test {
 protected:
  void SetUp() override {
    if (fs::is_directory(kSuiteDir)) return;
    const std::string why =
        "the JSON parsing suite was not found at " + kSuiteDir.string() +
        "; set the CMake variable LV_JSON_SUITE_DIR to the suite's "
        "test_parsing folder (the y_, n_ and i_ documents) to run these tests";
    // The macro is used as a value, so the build has to define it in both cases, as zero when the
    // suite is optional. FAIL returns from SetUp, which leaves the skip below for the optional
    // case.
    if (LV_REQUIRE_JSON_SUITE) FAIL() << why;
    GTEST_SKIP() << why;
  }
};

TEST_F(JsonTestSuite, AcceptsEveryWellFormedDocument) {
  const auto documents = suiteDocuments("y_");
  // With no documents the loop would check nothing and the test would pass, for instance when the
  // variable names the wrong folder.
  ASSERT_FALSE(documents.empty());
  for (const auto& [name, content] : documents) {
    SCOPED_TRACE(name);
    Status status = checkJsonSyntax(content);
    EXPECT_TRUE(status) << status.error().Message;
  }
}

// The reader steps over each well-formed value as a member's value and
// lands exactly on the member after it.
TEST_F(JsonTestSuite, ReaderSkipsEveryWellFormedDocument) {
  for (const auto& [name, content] : suiteDocuments("y_")) {
    SCOPED_TRACE(name);
    // Any whole document can stand as a member's value, blanks around it included: a document true
    // gives {"x":true,"after":1}. The member behind it shows where the skip ended.
    const std::string wrapped = "{\"x\":" + content + ",\"after\":1}";
    // Asserted before the reader starts, so that the steps below work on text known to be
    // well-formed.
    ASSERT_TRUE(checkJsonSyntax(wrapped));
    JsonReader reader(wrapped);
    reader.EnterObject();
    std::string key;
    ASSERT_TRUE(reader.NextMember(&key));
    reader.SkipValue();
    ASSERT_TRUE(reader.NextMember(&key));
    EXPECT_EQ(key, "after");
    EXPECT_EQ(reader.ReadNumber(), "1");
    EXPECT_FALSE(reader.NextMember(&key));
  }
}

TEST_F(JsonTestSuite, RejectsEveryMalformedDocumentWithASyntaxMessage) {
  const auto documents = suiteDocuments("n_");
  ASSERT_FALSE(documents.empty());
  for (const auto& [name, content] : documents) {
    SCOPED_TRACE(name);
    Status status = checkJsonSyntax(content);
    // Has to stop the test, since the next line takes the error, which an accepted document does
    // not have.
    ASSERT_FALSE(status);
    const std::string& message = status.error().Message;
    // The suite does not prescribe messages, so only the form is checked here: a byte is named, or
    // the input ended too early.
    EXPECT_TRUE(message.starts_with("invalid character ") ||
                message == "unexpected end of JSON input")
        << message;
  }
}

// The documents whose treatment is left open: numbers of any size are
// well-formed, as are invalid UTF-8 and lone surrogate escapes inside
// strings; byte-order marks and UTF-16 text are not.
TEST_F(JsonTestSuite, DecidesTheOpenCasesAsDocumented) {
  // Stands in the table for a document that passes, where the others give the message they are
  // refused with.
  const std::string accepted;
  // The bytes C3 BF and C3 AF in two of the messages are the UTF-8 forms of U+00FF and U+00EF, as
  // which the first bytes of the byte-order marks, 0xFF and 0xEF, are shown. In UTF-16 an ASCII
  // character carries a zero byte, and that is what the check meets in the two files without a
  // mark.
  const std::map<std::string, std::string> want = {
      {"i_number_double_huge_neg_exp.json", accepted},
      {"i_number_huge_exp.json", accepted},
      {"i_number_neg_int_huge_exp.json", accepted},
      {"i_number_pos_double_huge_exp.json", accepted},
      {"i_number_real_neg_overflow.json", accepted},
      {"i_number_real_pos_overflow.json", accepted},
      {"i_number_real_underflow.json", accepted},
      {"i_number_too_big_neg_int.json", accepted},
      {"i_number_too_big_pos_int.json", accepted},
      {"i_number_very_big_negative_int.json", accepted},
      {"i_object_key_lone_2nd_surrogate.json", accepted},
      {"i_string_1st_surrogate_but_2nd_missing.json", accepted},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", accepted},
      {"i_string_UTF-16LE_with_BOM.json",
       "invalid character '\xC3\xBF' looking for beginning of value"},
      {"i_string_UTF-8_invalid_sequence.json", accepted},
      {"i_string_UTF8_surrogate_U+D800.json", accepted},
      {"i_string_incomplete_surrogate_and_escape_valid.json", accepted},
      {"i_string_incomplete_surrogate_pair.json", accepted},
      {"i_string_incomplete_surrogates_escape_valid.json", accepted},
      {"i_string_invalid_lonely_surrogate.json", accepted},
      {"i_string_invalid_surrogate.json", accepted},
      {"i_string_invalid_utf-8.json", accepted},
      {"i_string_inverted_surrogates_U+1D11E.json", accepted},
      {"i_string_iso_latin_1.json", accepted},
      {"i_string_lone_second_surrogate.json", accepted},
      {"i_string_lone_utf8_continuation_byte.json", accepted},
      {"i_string_not_in_unicode_range.json", accepted},
      {"i_string_overlong_sequence_2_bytes.json", accepted},
      {"i_string_overlong_sequence_6_bytes.json", accepted},
      {"i_string_overlong_sequence_6_bytes_null.json", accepted},
      {"i_string_truncated-utf-8.json", accepted},
      {"i_string_utf16BE_no_BOM.json",
       "invalid character '\\x00' looking for beginning of value"},
      {"i_string_utf16LE_no_BOM.json",
       "invalid character '\\x00' looking for beginning of value"},
      {"i_structure_500_nested_arrays.json", accepted},
      {"i_structure_UTF-8_BOM_empty_object.json",
       "invalid character '\xC3\xAF' looking for beginning of value"},
  };
  const auto documents = suiteDocuments("i_");
  std::vector<std::string> names;
  for (const auto& [name, content] : documents) names.push_back(name);
  std::vector<std::string> listed;
  for (const auto& [name, message] : want) listed.push_back(name);
  // Both lists come out of maps and are therefore sorted alike. The comparison fails for a
  // document without a decision and also for a decision whose document is gone. It does not end
  // the test, so the documents that are listed still get checked.
  EXPECT_EQ(names, listed) << "every open case needs a decision here";

  for (const auto& [name, content] : documents) {
    SCOPED_TRACE(name);
    auto expected = want.find(name);
    // Already reported by the comparison of names above; going on would read past the end of the
    // table.
    if (expected == want.end()) continue;
    Status status = checkJsonSyntax(content);
    // Compares the message rather than just the verdict, so a document refused for another reason
    // fails too.
    EXPECT_EQ(status ? accepted : status.error().Message, expected->second);
  }
}

}  // namespace
}  // namespace lottery_verifier

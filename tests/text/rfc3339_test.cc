#include "tools/lottery_verifier/text/rfc3339.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lottery_verifier {
namespace {

// The Unix seconds were computed with Python 3.11, apart from this code:
// (datetime.fromisoformat(s.upper()) - datetime(1970, 1, 1,
// tzinfo=timezone.utc)) // timedelta(seconds=1), the floor of the instant.
// Python reads six digits of a fraction at most, which gives the same
// second. Where Python's datetime does not reach (second 60, year 0) the
// comment beside the case says how.
TEST(ParseRfc3339, ReadsUnixSeconds) {
  struct Case {
    std::string_view text;
    std::int64_t want;
  };
  const Case cases[] = {
      {"2026-12-16T03:15:36Z", 1797390936},
      {"2026-12-16t03:15:36z", 1797390936},
      {"2026-12-16T03:15:36-00:00", 1797390936},
      {"2026-12-16T03:15:36.123456789012345678901234567890Z", 1797390936},
      {"2026-12-16T03:15:36.250+09:00", 1797358536},
      {"2026-12-16T03:15:36.999999-05:30", 1797410736},
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00+00:01", -60},
      {"1970-01-01T09:00:00+09:00", 0},
      // Before 1970 a fraction still gives the earlier second.
      {"1969-12-31T23:59:59.999Z", -1},
      {"1969-12-31T23:59:58.5Z", -2},
      {"1969-12-31T19:00:00.000001-05:00", 0},
      {"1900-01-01T00:00:00Z", -2208988800},
      {"1600-02-29T23:59:59.5-12:30", -11670867001},
      {"0001-01-01T00:00:00Z", -62135596800},
      {"0001-01-01T00:00:00+23:59", -62135683140},
      // 0001-01-01 less the 366 days of the leap year 0.
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"9999-12-31T23:59:59-23:59", 253402387139},
      {"2024-02-29T12:00:00Z", 1709208000},
      {"2000-02-29T00:00:00Z", 951782400},
      // Second 60 at the end of a UTC month: calendar.timegm of the fields
      // as written, less the offset, which is the next second.
      {"1990-12-31T23:59:60Z", 662688000},
      {"1990-12-31T15:59:60-08:00", 662688000},
      {"2016-12-31T23:59:60.5Z", 1483228800},
      {"1972-06-30T23:59:60Z", 78796800},
      {"1969-12-31T23:59:60Z", 0},
      {"2026-01-01T08:59:60+09:00", 1767225600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<std::int64_t> got = parseRfc3339(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().Message;
    EXPECT_EQ(got.value(), c.want);
  }
}

TEST(ParseRfc3339, RejectsOtherTexts) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"", kRfc3339NotDateTime},
      {"2026-12-16", kRfc3339NotDateTime},
      {"2026-12-16 03:15:36Z", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36", kRfc3339NotDateTime},
      {"2026-12-16T03:15Z", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36.Z", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36,5Z", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36.5.5Z", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36+0900", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36+09", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36+09:00:00", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36+09:0a", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36+09-00", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36 09:00", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36ZZ", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36UTC", kRfc3339NotDateTime},
      {" 2026-12-16T03:15:36Z", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36Z ", kRfc3339NotDateTime},
      {"26-12-16T03:15:36Z", kRfc3339NotDateTime},
      {"+2026-12-16T03:15:36Z", kRfc3339NotDateTime},
      {"-0001-12-16T03:15:36Z", kRfc3339NotDateTime},
      {"12026-12-16T03:15:36Z", kRfc3339NotDateTime},
      {"2026-1-16T03:15:36Z", kRfc3339NotDateTime},
      {"2026/12/16T03:15:36Z", kRfc3339NotDateTime},
      {"2026-12-16X03:15:36Z", kRfc3339NotDateTime},
      {"2026-12-16T3:15:36Z", kRfc3339NotDateTime},
      {"2026-12-16T03:15:3aZ", kRfc3339NotDateTime},
      {"2026-12-16T03:15:36\xEF\xBC\xBA", kRfc3339NotDateTime},  // fullwidth Z
      {"1797390936", kRfc3339NotDateTime},
      {"2026-02-29T00:00:00Z", kRfc3339NoSuchDate},
      {"1900-02-29T00:00:00Z", kRfc3339NoSuchDate},
      {"2026-04-31T00:00:00Z", kRfc3339NoSuchDate},
      {"2026-13-01T00:00:00Z", kRfc3339NoSuchDate},
      {"2026-00-10T00:00:00Z", kRfc3339NoSuchDate},
      {"2026-01-00T00:00:00Z", kRfc3339NoSuchDate},
      {"2026-01-32T00:00:00Z", kRfc3339NoSuchDate},
      {"2026-01-01T24:00:00Z", kRfc3339NoSuchTime},
      {"2026-01-01T23:60:00Z", kRfc3339NoSuchTime},
      {"2026-01-01T23:59:61Z", kRfc3339NoSuchTime},
      // Second 60 anywhere but the last second of a UTC month.
      {"2026-06-15T23:59:60Z", kRfc3339NoSuchTime},
      {"1990-12-31T23:58:60Z", kRfc3339NoSuchTime},
      {"1990-12-31T23:59:60+01:00", kRfc3339NoSuchTime},
      {"1990-12-30T23:59:60Z", kRfc3339NoSuchTime},
      {"2026-01-01T00:00:00+24:00", kRfc3339NoSuchOffset},
      {"2026-01-01T00:00:00-05:60", kRfc3339NoSuchOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<std::int64_t> got = parseRfc3339(c.text);
    ASSERT_FALSE(got.has_value()) << got.value();
    EXPECT_EQ(got.error().Message, c.message);
  }
}

}  // namespace
}  // namespace lottery_verifier

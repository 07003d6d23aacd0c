// Timestamps written as RFC 3339 date-times ("2026-12-16T03:15:36Z"),
// read as Unix seconds.

#ifndef LOTTERY_VERIFIER_TEXT_RFC3339_H_
#define LOTTERY_VERIFIER_TEXT_RFC3339_H_

#include <cstdint>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"

namespace lottery_verifier {

// The messages of parseRfc3339's failures.
inline constexpr std::string_view kRfc3339NotDateTime =
    "not an RFC 3339 date-time";
inline constexpr std::string_view kRfc3339NoSuchDate = "no such date";
inline constexpr std::string_view kRfc3339NoSuchTime = "no such time of day";
inline constexpr std::string_view kRfc3339NoSuchOffset = "no such offset";

// Returns the Unix seconds of `text`, a date-time of RFC 3339 (section
// 5.6) and nothing else: YYYY-MM-DD, then T or t, then HH:MM:SS with an
// optional fraction of one or more digits, then Z or z (UTC) or an offset
// +HH:MM or -HH:MM ("-00:00" is UTC too). Years run from 0000 to 9999 in
// the proleptic Gregorian calendar. A fraction is dropped: the result is
// the second that holds the instant, the earlier one for times before
// 1970 too ("1969-12-31T23:59:59.5Z" gives -1). Second 60 is a leap
// second, accepted only in the last minute of a UTC month (after the
// offset) and read as the first second of the next month, which Unix
// seconds cannot tell apart from it; no table of past leap seconds is
// consulted.
// Fails with kRfc3339NotDateTime when the form is not that one (a blank
// for the T, a missing offset, two-digit years, white space around, ...),
// kRfc3339NoSuchDate for a month or day that does not exist (February 29
// of a common year), kRfc3339NoSuchTime for an hour past 23, a minute past
// 59, a second past 60 or a second 60 elsewhere, and kRfc3339NoSuchOffset
// for an offset's hour past 23 or minute past 59.
Result<std::int64_t> parseRfc3339(std::string_view text);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TEXT_RFC3339_H_

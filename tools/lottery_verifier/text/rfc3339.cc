#include "tools/lottery_verifier/text/rfc3339.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "tools/lottery_verifier/text/byte_words.h"

namespace lottery_verifier {
namespace {

// The form of a date-time up to its fraction: 'd' stands for a digit, 'T'
// for T or t, every other byte for itself.
constexpr std::string_view kDateTimeForm = "dddd-dd-ddTdd:dd:dd";
// The form of a numeric offset after its sign.
constexpr std::string_view kOffsetForm = "dd:dd";

// The numbers of a date-time as written, checked for their form only.
struct WrittenTime {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int OffsetSign = 0;  // +1 or -1; 0 for Z
  int OffsetHour = 0;
  int OffsetMinute = 0;
};

// True when `text` starts with bytes of the form `form`.
bool startsWithForm(std::string_view text, std::string_view form) {
  if (text.size() < form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = text[i];
    const bool fits = form[i] == 'd'   ? isAsciiDigit(c)
                      : form[i] == 'T' ? c == 'T' || c == 't'
                                       : c == form[i];
    if (!fits) return false;
  }
  return true;
}

// Returns the number of the two digits at `text[at]`, or of four with
// `count` 4. Requires: they are digits.
int digitsAt(std::string_view text, std::size_t at, std::size_t count = 2) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Reads the offset that is all of `text`, Z, z, +HH:MM or -HH:MM, into
// `*time`; returns false for any other text.
bool readOffset(std::string_view text, WrittenTime* time) {
  if (text == "Z" || text == "z") return true;
  if (text.size() != 1 + kOffsetForm.size() ||
      (text[0] != '+' && text[0] != '-') ||
      !startsWithForm(text.substr(1), kOffsetForm)) {
    return false;
  }
  time->OffsetSign = text[0] == '+' ? 1 : -1;
  time->OffsetHour = digitsAt(text, 1);
  time->OffsetMinute = digitsAt(text, 4);
  return true;
}

// Reads `text` when it has the form of a date-time, its numbers unchecked.
std::optional<WrittenTime> readWrittenTime(std::string_view text) {
  if (!startsWithForm(text, kDateTimeForm)) return std::nullopt;
  WrittenTime time;
  time.Year = digitsAt(text, 0, 4);
  time.Month = digitsAt(text, 5);
  time.Day = digitsAt(text, 8);
  time.Hour = digitsAt(text, 11);
  time.Minute = digitsAt(text, 14);
  time.Second = digitsAt(text, 17);
  std::size_t at = kDateTimeForm.size();
  if (at < text.size() && text[at] == '.') {
    const std::size_t digits = ++at;
    while (at < text.size() && isAsciiDigit(text[at])) ++at;
    if (at == digits) return std::nullopt;
  }
  if (!readOffset(text.substr(at), &time)) return std::nullopt;
  return time;
}

Error failure(std::string_view message) { return Error{std::string(message)}; }

}  // namespace

Result<std::int64_t> parseRfc3339(std::string_view text) {
  using namespace std::chrono;
  const std::optional<WrittenTime> written = readWrittenTime(text);
  if (!written) return failure(kRfc3339NotDateTime);
  const WrittenTime& w = *written;
  const year_month_day date{year(w.Year), month(static_cast<unsigned>(w.Month)),
                            day(static_cast<unsigned>(w.Day))};
  if (!date.ok()) return failure(kRfc3339NoSuchDate);
  if (w.Hour > 23 || w.Minute > 59 || w.Second > 60) {
    return failure(kRfc3339NoSuchTime);
  }
  if (w.OffsetHour > 23 || w.OffsetMinute > 59) {
    return failure(kRfc3339NoSuchOffset);
  }
  const minutes offset =
      w.OffsetSign * (hours(w.OffsetHour) + minutes(w.OffsetMinute));
  // Second 60 counts as the second after 59: it must start a UTC month.
  const sys_seconds utc = sys_days(date) + hours(w.Hour) + minutes(w.Minute) +
                          seconds(w.Second) - offset;
  if (w.Second == 60) {
    const sys_days utcDay = floor<days>(utc);
    if (utc != utcDay || year_month_day(utcDay).day() != day(1)) {
      return failure(kRfc3339NoSuchTime);
    }
  }
  return static_cast<std::int64_t>(utc.time_since_epoch().count());
}

}  // namespace lottery_verifier

#include "tools/lottery_verifier/text/rfc3339.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "tools/lottery_verifier/text/byte_words.h"

namespace lottery_verifier {
namespace {

// The length of "YYYY-MM-DDTHH:MM:SS", a date-time up to its fraction.
constexpr std::size_t kDateTimeSize = 19;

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

// Returns the number that the `count` digits at `text[at]` write, or -1
// when one of them is not a digit. Requires: text.size() >= at + count.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return -1;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

// Reads the offset that is all of `text`, Z, z, +HH:MM or -HH:MM, into
// `*time`; returns false for any other text.
bool readOffset(std::string_view text, WrittenTime* time) {
  if (text == "Z" || text == "z") return true;
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') ||
      text[3] != ':') {
    return false;
  }
  time->OffsetSign = text[0] == '+' ? 1 : -1;
  time->OffsetHour = digitsAt(text, 1, 2);
  time->OffsetMinute = digitsAt(text, 4, 2);
  return time->OffsetHour >= 0 && time->OffsetMinute >= 0;
}

// Reads "YYYY-MM-DDTHH:MM:SS" (T in either case) at the start of `text`
// into `*time`; returns false when `text` does not start so.
bool readDateAndTime(std::string_view text, WrittenTime* time) {
  if (text.size() < kDateTimeSize || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  time->Year = digitsAt(text, 0, 4);
  time->Month = digitsAt(text, 5, 2);
  time->Day = digitsAt(text, 8, 2);
  time->Hour = digitsAt(text, 11, 2);
  time->Minute = digitsAt(text, 14, 2);
  time->Second = digitsAt(text, 17, 2);
  return time->Year >= 0 && time->Month >= 0 && time->Day >= 0 &&
         time->Hour >= 0 && time->Minute >= 0 && time->Second >= 0;
}

// Reads `text` when it has the form of a date-time, its numbers unchecked.
std::optional<WrittenTime> readWrittenTime(std::string_view text) {
  WrittenTime time;
  if (!readDateAndTime(text, &time)) return std::nullopt;
  std::size_t at = kDateTimeSize;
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

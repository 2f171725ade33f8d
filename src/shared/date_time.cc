/*
 * Converts between packed DOS times, broken-down dates and Unix seconds, and renders dates as
 * text. DateTimeParts is the hub: a packed value is unpacked into it before it is printed or
 * turned into seconds. Both directions of the Unix conversion go through a Julian day number, so
 * the calendar rules live in two functions only.
 */
#include "shared/date_time.h"

#include <string>

#include "platform/platform.h"

namespace kelto {
namespace {

constexpr int32_t kUnixEpochDay = 2440588;  // 1970-01-01
constexpr uint32_t kSecondsPerDay = 86400;

// Two digits with a leading zero (the value is taken modulo 100).
std::string twoDigits(unsigned value) {
  value %= 100;
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string fourDigits(unsigned value) {
  value %= 10000;
  return twoDigits(value / 100) + twoDigits(value % 100);
}

// Writes `value` over `text` from `at` on, never growing the text.
void overwrite(std::string& text, size_t at, const std::string& value) {
  // A value may be longer than its token and then covers what follows: with "YY-YYYY" the year has
  // four digits and the result is "1995YYY".
  for (size_t i = 0; i < value.size() && at + i < text.size(); ++i) text[at + i] = value[i];
}

}  // namespace

// Fields are not checked against the calendar: a packed 0 gives year 1980 with month 0 and day 0.
DateTimeParts unpackDosTime(PackedDosTime packed) {
  DateTimeParts parts;
  parts.year = static_cast<uint16_t>(1980 + (packed >> 25));
  parts.month = static_cast<uint16_t>((packed >> 21) & 0x0F);
  parts.day = static_cast<uint16_t>((packed >> 16) & 0x1F);
  parts.hour = static_cast<uint16_t>((packed >> 11) & 0x1F);
  parts.minute = static_cast<uint16_t>((packed >> 5) & 0x3F);
  parts.second = static_cast<uint16_t>((packed & 0x1F) * 2);
  return parts;
}

PackedDosTime packDosTime(const DateTimeParts& parts) {
  uint32_t year = parts.year < 1980 ? 0 : parts.year - 1980u;
  // Without this limit 2108 would shift its 128 out of the 32 bits and come back as 1980.
  if (year > 127) year = 127;
  // Only the year is clamped; the other fields are masked so that none can spill into its
  // neighbour. Second 59 is stored as 29 and unpacks as 58.
  return (year << 25) | ((parts.month & 0x0Fu) << 21) | ((parts.day & 0x1Fu) << 16) |
         ((parts.hour & 0x1Fu) << 11) | ((parts.minute & 0x3Fu) << 5) |
         ((parts.second / 2u) & 0x1Fu);
}

PackedDosTime currentPackedDateTime(System& system) {
  ClockReading now = system.now();
  DateTimeParts parts;
  parts.year = now.year;
  parts.month = now.month;
  parts.day = now.day;
  parts.hour = now.hour;
  parts.minute = now.minute;
  parts.second = now.second;
  return packDosTime(parts);
}

ShortText packedDateText(PackedDosTime packed) {
  DateTimeParts parts = unpackDosTime(packed);
  return ShortText(twoDigits(parts.month) + "-" + twoDigits(parts.day) + "-" +
                   twoDigits(parts.year));
}

ShortText packedTimeText(PackedDosTime packed) {
  DateTimeParts parts = unpackDosTime(packed);
  return ShortText(twoDigits(parts.hour) + ":" + twoDigits(parts.minute) + ":" +
                   twoDigits(parts.second));
}

ShortText monthAbbreviation(uint16_t month) {
  static constexpr const char* kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // This also guards the array index, since the four month bits of a packed value can hold 0 or 13
  // to 15.
  if (month < 1 || month > 12) return ShortText("???");
  return ShortText(kNames[month - 1]);
}

ShortText formatDateTime(const DateTimeParts& parts, std::string_view picture) {
  std::string result(picture.substr(0, ShortText::kMaxLength));
  std::string upper = result;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

  std::string year = fourDigits(parts.year);
  if (upper.find("YYYY") == std::string::npos) year = year.substr(2);
  std::string hour = twoDigits(parts.hour);
  if (parts.hour < 10) hour[0] = ' ';

  const std::pair<const char*, std::string> tokens[] = {
      {"DD", twoDigits(parts.day)},
      {"YY", year},
      {"MM", twoDigits(parts.month)},
      {"HH", hour},
      {"SS", twoDigits(parts.second)},
      {"II", twoDigits(parts.minute)},
      {"NNN", monthAbbreviation(parts.month).str()},
  };
  // Tokens are looked for in the upper-cased picture, not in the result, so
  // a value written earlier never reads as a token.
  for (const auto& [token, value] : tokens) {
    size_t at = upper.find(token);
    if (at != std::string::npos) overwrite(result, at, value);
  }
  return ShortText(result);
}

int32_t julianDayNumber(const DateTimeParts& date) {
  uint32_t year = date.year;
  uint32_t month = date.month;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (month == 1 || month == 2) {
    year -= 1;
    month += 12;
  }
  uint32_t m = month - 3;
  uint32_t c = year / 100;
  uint32_t ya = year % 100;
  // With March as m = 0, (153 * m + 2) / 5 is the number of days before the month: 31 for April.
  // 1970-01-01 becomes year 1969, m = 10, and the sum is 1 + 306 + 693960 + 25202 + 1721119 =
  // 2440588.
  uint32_t result = date.day + (153 * m + 2) / 5 + (146097 * c) / 4 + (1461 * ya) / 4 + 1721119;
  return static_cast<int32_t>(result);
}

CalendarDate julianDayToDate(int32_t dayNumber) {
  // 64-bit steps: a day number far outside the calendar gives a meaningless
  // date, never an overflow.
  int64_t t = 4 * (static_cast<int64_t>(dayNumber) - 1721119) - 1;
  // t counts in quarter days, so that a mean century (146097) and a mean year (1461) are whole
  // numbers. Day 2440588 gives t = 2877875, century 19, and after the next steps d = 102035,
  // yearInCentury 69 and e = 307.
  int64_t century = t / 146097;
  int64_t d = (t % 146097) | 3;
  int64_t yearInCentury = d / 1461;
  int64_t e = ((d % 1461) + 4) / 4;
  int64_t f = 5 * e - 3;
  int64_t month = f / 153;
  int64_t day = ((f % 153) + 5) / 5;
  // Months count from March here, so 10 and 11 are January and February of the next calendar year.
  // In the example month 10 of 1969 becomes January 1970.
  if (month >= 10) {
    yearInCentury += 1;
    month -= 12;
  }
  month += 3;
  CalendarDate date;
  date.year = static_cast<uint16_t>(century * 100 + yearInCentury);
  date.month = static_cast<uint16_t>(month);
  date.day = static_cast<uint16_t>(day);
  return date;
}

DateTimeParts unixToDateTime(UnixTime seconds) {
  CalendarDate date =
      julianDayToDate(static_cast<int32_t>(seconds / kSecondsPerDay) + kUnixEpochDay);
  uint32_t r = seconds % kSecondsPerDay;
  DateTimeParts parts;
  parts.year = date.year;
  parts.month = date.month;
  parts.day = date.day;
  parts.hour = static_cast<uint16_t>(r / 3600);
  r %= 3600;
  parts.minute = static_cast<uint16_t>(r / 60);
  parts.second = static_cast<uint16_t>(r % 60);
  return parts;
}

UnixTime dateTimeToUnix(const DateTimeParts& parts) {
  // A day before 1970 wraps on purpose in unsigned arithmetic: 1969-12-31 00:00:00 gives
  // 4294880896.
  uint32_t days = static_cast<uint32_t>(julianDayNumber(parts) - kUnixEpochDay);
  return days * kSecondsPerDay + parts.hour * 3600u + parts.minute * 60u + parts.second;
}

UnixTime packedToUnix(PackedDosTime packed) { return dateTimeToUnix(unpackDosTime(packed)); }

}  // namespace kelto

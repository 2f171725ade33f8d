// Dates and times: the DOS packed form, a broken-down form, the short texts
// that message headers carry, a picture formatter, and calendar arithmetic on
// Julian day numbers and on seconds since 1970.
//
// Seconds since 1970 are unsigned 32-bit values (UnixTime), the way JAM
// headers store them, so dates from 1970-01-01 to 2106-02-07 06:28:15 work.
// Everything here is pure except currentPackedDateTime, which reads the clock.
#ifndef KELTO_SHARED_DATE_TIME_H_
#define KELTO_SHARED_DATE_TIME_H_

#include <cstdint>
#include <string_view>

#include "shared/short_text.h"

namespace kelto {

class System;

// A broken-down date and time.
struct DateTimeParts {
  uint16_t year = 1980;  // full year, e.g. 1995
  uint16_t month = 1;    // 1..12
  uint16_t day = 1;      // 1..31
  uint16_t hour = 0;     // 0..23
  uint16_t minute = 0;   // 0..59
  uint16_t second = 0;   // 0..59

  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// The DOS file-system date and time: bits 31..25 year - 1980, 24..21 month,
// 20..16 day, 15..11 hour, 10..5 minute, 4..0 second / 2.
using PackedDosTime = uint32_t;

// Seconds since 1970-01-01 00:00:00, unsigned.
using UnixTime = uint32_t;

// A calendar date as julianDayToDate gives it.
struct CalendarDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// Field by field; the seconds come out even (the packed form halves them).
DateTimeParts unpackDosTime(PackedDosTime packed);
// The reverse; years before 1980 or after 2107 are not representable and are
// clamped to that range; the seconds are halved.
PackedDosTime packDosTime(const DateTimeParts& parts);

// The system's date and time of this moment, packed.
PackedDosTime currentPackedDateTime(System& system);

// "MM-DD-YY": month and day with a leading zero, the last two digits of the year.
ShortText packedDateText(PackedDosTime packed);
// "HH:MM:SS", each with a leading zero (07:04:09).
ShortText packedTimeText(PackedDosTime packed);

// "Jan".."Dec" for 1..12; "???" for any other number.
ShortText monthAbbreviation(uint16_t month);

// The picture with its tokens replaced. Tokens are found in either case; only
// the first occurrence of each is replaced, in the order DD, YY (four digits
// when the picture holds YYYY, else two), MM, HH (leading blank below 10), SS,
// II (minutes), NNN (month name). "MM-DD-YY" gives 03-05-95; "HH:II" gives
// " 7:04".
ShortText formatDateTime(const DateTimeParts& parts, std::string_view picture);

// The chronological Julian day number of a Gregorian date (year, month and
// day are used); 1970-01-01 is 2440588.
int32_t julianDayNumber(const DateTimeParts& date);
// The reverse of julianDayNumber.
CalendarDate julianDayToDate(int32_t dayNumber);

// Seconds since 1970 to a broken-down date and time, and back. Exact inverses
// for every second from 1970 to 2106-02-07 06:28:15; dates outside that range
// wrap modulo 2^32.
DateTimeParts unixToDateTime(UnixTime seconds);
UnixTime dateTimeToUnix(const DateTimeParts& parts);
// unpackDosTime, then dateTimeToUnix.
UnixTime packedToUnix(PackedDosTime packed);

}  // namespace kelto

#endif  // KELTO_SHARED_DATE_TIME_H_

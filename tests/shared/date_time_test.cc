/*
 * Checks the date and time conversions against hand-picked values and then by converting there and
 * back over long ranges. Most tests build their input with the at helper, whose time fields
 * default to midnight. Packed times keep half the seconds, so an odd second comes back one lower,
 * while Unix seconds round-trip exactly.
 */
#include "shared/date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/platform.h"

namespace kelto {
namespace {

DateTimeParts at(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
                 uint16_t s = 0) {
  return DateTimeParts{y, mo, d, h, mi, s};
}

TEST(DateTimeTest, FormatDateTimeReplacesTheFirstOfEachToken) {
  const DateTimeParts march5 = at(1995, 3, 5, 7, 4, 9);
  // Tokens match in either letter case, and just the first of each kind is replaced, so "DD DD"
  // keeps its second one. The hour is padded with a blank, the minute with a zero. "YYY" holds no
  // four-letter year, so the two-letter one is taken and a Y is left over: "95Y".
  const struct {
    const char* picture;
    const char* want;
  } cases[] = {
      {"MM-DD-YY", "03-05-95"},
      {"HH:II", " 7:04"},
      {"DD NNN YYYY", "05 Mar 1995"},
      {"hh:ii:ss", " 7:04:09"},
      {"dd.mm.yyyy", "05.03.1995"},
      {"no tokens here", "no tokens here"},
      {"", ""},
      {"DD DD", "05 DD"},
      {"Date: MM/DD", "Date: 03/05"},  // "Date" keeps its case; no token in it
      {"YYY", "95Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDateTime(march5, c.picture), c.want) << c.picture;
  EXPECT_EQ(formatDateTime(at(2024, 12, 31, 23, 59, 58), "YYYY-MM-DD HH:II:SS NNN"),
            "2024-12-31 23:59:58 Dec");
}

TEST(DateTimeTest, MonthAbbreviations) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (uint16_t m = 1; m <= 12; ++m) EXPECT_EQ(monthAbbreviation(m), names[m - 1]);
  EXPECT_EQ(monthAbbreviation(0), "???");
  EXPECT_EQ(monthAbbreviation(13), "???");
}

TEST(DateTimeTest, PackedTextsAndUnpacking) {
  const PackedDosTime endOf1999 = packDosTime(at(1999, 12, 31, 7, 4, 9));
  EXPECT_EQ(packedDateText(endOf1999), "12-31-99");
  EXPECT_EQ(packedTimeText(endOf1999), "07:04:08");  // seconds are stored halved
  EXPECT_EQ(packedDateText(packDosTime(at(2000, 1, 1))), "01-01-00");
  // Field layout: 1995-03-05 07:04:10 packed by hand.
  const PackedDosTime byHand = (15u << 25) | (3u << 21) | (5u << 16) | (7u << 11) | (4u << 5) | 5u;
  // The year is stored as 1995 - 1980 = 15 and the seconds as 10 / 2 = 5. An even second is chosen
  // so that unpacking restores it exactly.
  EXPECT_EQ(packDosTime(at(1995, 3, 5, 7, 4, 10)), byHand);
  EXPECT_EQ(unpackDosTime(byHand), at(1995, 3, 5, 7, 4, 10));
  EXPECT_EQ(packedToUnix(byHand), 794387050u);
}

TEST(DateTimeTest, JulianDayNumbersOfKnownDates) {
  EXPECT_EQ(julianDayNumber(at(1970, 1, 1)), 2440588);
  EXPECT_EQ(julianDayNumber(at(2000, 1, 1)), 2451545);
  // These two lines pin the century rule: 2000 has a 29 February, while in 1900 the 28th is
  // followed directly by 1 March.
  EXPECT_EQ(julianDayNumber(at(2000, 2, 29)) + 1, julianDayNumber(at(2000, 3, 1)));
  EXPECT_EQ(julianDayNumber(at(1900, 2, 28)) + 1, julianDayNumber(at(1900, 3, 1)));
  // The extra parentheses keep the preprocessor from splitting the braced value at its commas.
  EXPECT_EQ(julianDayToDate(2440588), (CalendarDate{1970, 1, 1}));
  // Far outside the calendar: some date, without overflowing on the way.
  for (int32_t j : {INT32_MIN, -1, 0, INT32_MAX}) (void)julianDayToDate(j);
}

TEST(DateTimeTest, JulianConversionsAreInverseFromYear1To9999) {
  // Every day would be 3.6 million; every 7th day still meets every month
  // end, leap day and century rule.
  const int32_t first = julianDayNumber(at(1, 3, 1));
  const int32_t last = julianDayNumber(at(9999, 12, 31));
  int32_t previous = first - 1;
  for (int32_t j = first; j <= last; j += 7) {
    CalendarDate d = julianDayToDate(j);
    ASSERT_EQ(julianDayNumber(at(d.year, d.month, d.day)), j) << j;
    ASSERT_GT(j, previous);
    previous = j;
  }
}

TEST(DateTimeTest, UnixSecondsRoundTripUpTo2106) {
  EXPECT_EQ(unixToDateTime(0), at(1970, 1, 1));
  EXPECT_EQ(dateTimeToUnix(at(1970, 1, 2)), 86400u);
  EXPECT_EQ(unixToDateTime(0x7FFFFFFFu), at(2038, 1, 19, 3, 14, 7));
  // One second past the largest signed 32-bit value must simply continue, so the seconds have to
  // be treated as unsigned.
  EXPECT_EQ(unixToDateTime(0x80000000u), at(2038, 1, 19, 3, 14, 8));
  EXPECT_EQ(unixToDateTime(0xFFFFFFFFu), at(2106, 2, 7, 6, 28, 15));
  EXPECT_EQ(dateTimeToUnix(at(2100, 3, 1)), 4107542400u);
  // Sampled across the whole range with a stride that walks through every
  // time of day.
  for (uint64_t s = 0; s <= 0xFFFFFFFFull; s += 86400ull * 3 + 3607) {
    // The loop counter has 64 bits because a 32-bit one would wrap around and the loop would not
    // end. Its bound keeps this narrowing exact.
    auto seconds = static_cast<UnixTime>(s);
    DateTimeParts parts = unixToDateTime(seconds);
    ASSERT_EQ(dateTimeToUnix(parts), seconds) << s;
    ASSERT_LT(parts.hour, 24);
    ASSERT_LT(parts.minute, 60);
    ASSERT_LT(parts.second, 60);
  }
}

// Supplies one fixed clock reading, and the remaining overrides merely complete the interface.
// exitProcess is declared not to return, so it aborts.
class FixedClock : public System {
 public:
  std::string getEnv(std::string_view) override { return ""; }
  std::string programPath() override { return ""; }
  ClockReading now() override { return {2024, 2, 29, 4, 23, 59, 59, 99}; }
  void sleepMs(uint32_t) override {}
  [[noreturn]] void exitProcess(int) override { std::abort(); }
};

TEST(DateTimeTest, CurrentPackedDateTimeHalvesTheSeconds) {
  FixedClock clock;
  PackedDosTime now = currentPackedDateTime(clock);
  // 59 seconds are stored as 29 and come back as 58.
  EXPECT_EQ(unpackDosTime(now), at(2024, 2, 29, 23, 59, 58));
}

}  // namespace
}  // namespace kelto

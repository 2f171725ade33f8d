/*
 * These tests pin down how the facts of one caller session become an event: dates and times from
 * the log turn into ISO times, the settings' message base string splits into a store and an area,
 * and the filled event is written out as plain text, JSON and environment variables. The clock and
 * the offset come from a fake system, so results don't depend on the machine's time zone. Bytes
 * above 127 go in as code page 437 and must come out as UTF-8.
 */
#include "report/call_event.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_system.h"

namespace kelto::testing {
namespace {

// A zone west of UTC by five and a half hours.
class WestSystem : public FakeSystem {
 public:
  // Minutes east of UTC, so west is negative. The half hour matters: -330 must print as -05:30,
  // which code that divides to whole hours would get wrong.
  int32_t utcOffsetMinutes(const ClockReading&) override { return -330; }
};

TEST(CallEvent, LogDatesAndTimesBecomeIsoTimesWithTheOffset) {
  WestSystem system;
  ClockReading today;
  // Early January puts the year's turn between the yearless cases: 2 January is yesterday and
  // stays in 2027, while 22 December would still lie ahead and so falls back to 2026.
  today.year = 2027;
  today.month = 1;
  today.day = 3;
  struct Case {
    const char* date;
    const char* time;
    const char* iso;
  };
  // An empty date means today, but an empty time, or one without seconds, gives an empty result
  // rather than a guess.
  const Case cases[] = {
      {"Tue 22 Dec 26", "13:38:48", "2026-12-22T13:38:48-05:30"},
      {"22 Dec 2026", "00:00:01", "2026-12-22T00:00:01-05:30"},
      // The long log form has no year: the latest such day up to today.
      {"02-Jan", "23:59:59", "2027-01-02T23:59:59-05:30"},
      {"22-Dec", "08:00:00", "2026-12-22T08:00:00-05:30"},
      {"", "08:00:00", "2027-01-03T08:00:00-05:30"},
      {"Tue 22 Dec 26", "", ""},
      {"Tue 22 Dec 26", "13:38", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isoTime(c.date, c.time, today, system), c.iso) << c.date << " " << c.time;
  }
}

TEST(CallEvent, FactsOfACallPastMidnightAndItsEnding) {
  FakeSystem system;
  CallerSession session;
  session.callerName = " Ren\x82 M\x81ller ";  // code page 437 accents
  session.sessionDate = "Thu 31 Dec 26";
  session.sessionTime = "23:50:00";
  // The session has a date for its start only. An end at 00:10 is earlier than the start at 23:50,
  // so it belongs to the next day, here also the next year.
  session.offlineTime = "00:10:00";
  CallEvent event = callFacts(system, session, "2", "Caf\x82 BBS");
  EXPECT_EQ(event.caller, "Ren\u00e9 M\u00fcller");
  EXPECT_EQ(event.system, "Caf\u00e9 BBS");
  EXPECT_EQ(event.callStart, "2026-12-31T23:50:00+00:00");
  EXPECT_EQ(event.callEnd, "2027-01-01T00:10:00+00:00");
  EXPECT_EQ(event.ending, "normal");

  // The offline time is still set here, so a dropped carrier outranks the normal ending.
  session.carrierDropped = true;
  EXPECT_EQ(callFacts(system, session, "", "").ending, "dropped");
  session = CallerSession();
  EXPECT_EQ(callFacts(system, session, "", "").ending, "unknown");
}

TEST(CallEvent, StoreAndAreaAsTheSettingsNameThem) {
  // The first letter picks the store. For H the three digits after it are the area and the path is
  // dropped; for J and F the rest of the string is the area.
  EXPECT_EQ(storeAndArea("H001C:\\MSGBASE\\"),
            std::make_pair(std::string("hudson"), std::string("001")));
  EXPECT_EQ(storeAndArea("JC:\\JAM\\VIP"),
            std::make_pair(std::string("jam"), std::string("C:\\JAM\\VIP")));
  EXPECT_EQ(storeAndArea("FC:\\NET\\"),
            std::make_pair(std::string("netmail"), std::string("C:\\NET\\")));
  EXPECT_EQ(storeAndArea("Q"), std::make_pair(std::string(), std::string()));
}

TEST(CallEvent, TheTextLeavesOutControlLinesAndTheJsonEscapesEverything) {
  ComposedReport report;
  report.writeKludge("\x01MSGID: 1:2/3 12345678");
  report.writeLine("Hello \x82");
  // Written as an ordinary line, so it is its text that keeps it out. The empty line after it is
  // content and stays.
  report.writeLine("SEEN-BY: 280/5");
  report.writeLine("");
  report.writeKludge("\x01PATH: 280/5");
  EXPECT_EQ(reportText(report), "Hello \u00e9\n\n");

  CallEvent event;
  event.caller = "a\"b\\c\nd\x01";
  event.number = 7;
  event.activities = {{"* Downloaded File(s):", 2}, {"* Read Messages", std::nullopt}};
  // The extra member's value is JSON already and goes in as it stands, which is why it brings its
  // own quotes. Empty strings become null, and no test member appears while the flag is false.
  const std::string json = eventJson(event, {{"outcome", "\"posted\""}});
  EXPECT_EQ(json,
            "{\"caller\":\"a\\\"b\\\\c\\nd\\u0001\",\"subject\":null,\"to\":null,\"from\":null,"
            "\"store\":null,\"area\":null,\"number\":7,\"node\":null,\"call_start\":null,"
            "\"call_end\":null,\"ending\":null,\"system\":null,\"activities\":[{\"text\":"
            "\"* Downloaded File(s):\",\"count\":2},{\"text\":\"* Read Messages\",\"count\":null}],"
            "\"outcome\":\"posted\"}");
  event.test = true;
  const auto environment = eventEnvironment(event);
  EXPECT_EQ(environment.back(), std::make_pair(std::string("KELTO_TEST"), std::string("1")));
  // Index 12 is a fixed place: a variable added ahead of KELTO_EVENT moves it.
  EXPECT_NE(environment[12].second.find("\"test\":true"), std::string::npos);
  EXPECT_EQ(environment[12].first, "KELTO_EVENT");
}

}  // namespace
}  // namespace kelto::testing

// A call as a notification command or a wrapping script is given it: the
// facts of a report, in UTF-8, as environment variables and as one JSON
// object (KELTO_EVENT).
#ifndef KELTO_REPORT_CALL_EVENT_H_
#define KELTO_REPORT_CALL_EVENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/charset.h"
#include "platform/platform.h"
#include "report/sysop_message.h"
#include "shared/caller_session.h"

namespace kelto {

// Every text here is UTF-8; an empty text is a value not known.
struct CallEvent {
  std::string caller;
  std::string subject;
  std::string to;
  std::string from;
  std::string store;              // hudson, jam or netmail
  std::string area;               // the board, the JAM area's path or the netmail directory
  std::optional<int32_t> number;  // the message number in the store
  std::string node;
  std::string callStart;  // ISO 8601, local time with its offset
  std::string callEnd;
  std::string ending;  // normal, dropped or unknown
  std::string system;
  struct Activity {
    std::string text;
    std::optional<uint8_t> count;
  };
  std::vector<Activity> activities;
  bool test = false;  // a sample event of test mode
};

// The facts of the call alone (no report): caller, node, times, ending,
// system. `system` gives the date a log without one leaves unknown, and
// the offset from UTC.
CallEvent callFacts(System& system, const CallerSession& session, std::string_view nodeId,
                    std::string_view systemName);

// The facts of a report stored into `areaId` as message `number`.
CallEvent reportEvent(System& system, const CallerSession& session, std::string_view nodeId,
                      std::string_view systemName, const ShortText& areaId,
                      const ComposedReport& report, int32_t number);

// The store's name and the area as the settings name it, from an area id:
// H001C:\MSGBASE\ is hudson, 001; JC:\JAM\AREA is jam, C:\JAM\AREA;
// FC:\NET\ is netmail, C:\NET\. Empty texts for an unknown letter.
std::pair<std::string, std::string> storeAndArea(std::string_view areaId);

// "2026-12-22T13:38:48+01:00" from a log's date ("Tue 22 Dec 26", "22-Dec")
// and time ("13:38:48"); empty when the time is no time. A date without a
// year is taken as the latest such day not after `today`; no readable
// date, as `today`.
std::string isoTime(std::string_view logDate, std::string_view logTime, const ClockReading& today,
                    System& system);

// The report's text as the sysop reads it: UTF-8, a LF after each line,
// without its control lines (^A lines, SEEN-BY).
std::string reportText(const ComposedReport& report);

// A JSON string literal, quotes included, of UTF-8 text.
std::string jsonUtf8String(std::string_view text);

// The event as one JSON object; `extra` members (name, JSON value) follow
// its own.
std::string eventJson(const CallEvent& event,
                      const std::vector<std::pair<std::string, std::string>>& extra = {});

// The environment of the notification command: KELTO_CALLER ... KELTO_SYSTEM,
// KELTO_EVENT, and KELTO_TEST=1 for a test event.
std::vector<std::pair<std::string, std::string>> eventEnvironment(const CallEvent& event);

}  // namespace kelto

#endif  // KELTO_REPORT_CALL_EVENT_H_

/*
 * Turns a finished call, and the report made for it, into a CallEvent, and that into JSON and
 * environment variables. callFacts fills in the caller, node, times and ending; reportEvent starts
 * from its result and adds the report's own details. eventEnvironment carries the output of
 * eventJson in one of its variables. Code page 437 text becomes UTF-8 while the event is filled,
 * so the writers expect UTF-8. A time that cannot be read stays empty and becomes null in the
 * JSON.
 */
#include "report/call_event.h"

#include <cctype>
#include <cstdio>

#include "platform/charset.h"
#include "shared/trim.h"

namespace kelto {
namespace {

constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

struct Day {
  int year = 0;  // 0: not given
  int month = 0;
  int day = 0;
};

// Day, month name and an optional year, in any order of words.
Day readLogDate(std::string_view text) {
  Day found;
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  bool afterMonth = false;
  for (const std::string& w : words) {
    if (std::isdigit(static_cast<unsigned char>(w[0]))) {
      const int value = std::atoi(w.c_str());
      // A number of one or two digits before the month is the day, and the first number after the
      // month is the year: "22 Dec 26" gives 22, 12 and 2026.
      if (found.day == 0 && !afterMonth && w.size() <= 2) {
        found.day = value;
      } else if (afterMonth && found.year == 0) {
        found.year = w.size() <= 2 ? 2000 + value : value;
      }
      continue;
    }
    std::string upper;
    // Three letters decide, in either case, so "December" matches DEC. Once a month is found,
    // later names are ignored.
    for (char c : w.substr(0, 3))
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m) {
      if (upper == kMonths[m] && found.month == 0) {
        found.month = m + 1;
        afterMonth = true;
      }
    }
  }
  return found;
}

bool readTime(std::string_view text, int* hour, int* minute, int* second) {
  const std::string t(trimBlanksAndControls(text));
  // Wants exactly HH:MM:SS once trimmed. Second 60 passes as a leap second. The outputs may
  // already be changed when the answer is false.
  return t.size() == 8 && t[2] == ':' && t[5] == ':' &&
         std::sscanf(t.c_str(), "%2d:%2d:%2d", hour, minute, second) == 3 && *hour < 24 &&
         *minute < 60 && *second < 61;
}

std::string ending(const CallerSession& session) {
  // A dropped carrier wins even when an offline time was recorded.
  if (session.carrierDropped) return "dropped";
  return session.offlineTime.empty() ? "unknown" : "normal";
}

void appendHex4(std::string& out, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
  out += buffer;
}

// The day after the date of an ISO time, as "22 Dec 2026".
std::string nextDay(const std::string& iso) {
  // Reads only the date at the front of the text. The month indexes kDays, so it must be 1 to 12.
  // "2026-12-31T23:50:00+01:00" gives "1 JAN 2027", a form readLogDate can read back.
  int year = 0, month = 0, day = 0;
  if (std::sscanf(iso.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) return {};
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int inMonth = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (++day > inMonth) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return std::to_string(day) + " " + std::string(kMonths[month - 1]) + " " + std::to_string(year);
}

}  // namespace

// The first letter, in either case, picks the store and the rest is the area. Hudson keeps three
// characters, so "H0123" gives "hudson" and "012". An empty id or another letter gives two empty
// strings.
std::pair<std::string, std::string> storeAndArea(std::string_view areaId) {
  if (areaId.empty()) return {};
  const std::string rest(areaId.substr(1));
  switch (std::toupper(static_cast<unsigned char>(areaId[0]))) {
    case 'H': return {"hudson", rest.substr(0, 3)};
    case 'J': return {"jam", rest};
    case 'F': return {"netmail", rest};
    default: return {};
  }
}

std::string isoTime(std::string_view logDate, std::string_view logTime, const ClockReading& today,
                    System& system) {
  int hour = 0, minute = 0, second = 0;
  if (!readTime(logTime, &hour, &minute, &second)) return {};
  Day day = readLogDate(logDate);
  // Without both a day and a month the whole date is taken from today, including the year.
  if (day.month == 0 || day.day == 0) day = {today.year, today.month, today.day};
  if (day.year == 0) {
    day.year = today.year;
    // A date without a year is taken as the latest one not after today: on 2 January 2027, "31
    // Dec" falls in 2026.
    if (day.month > today.month || (day.month == today.month && day.day > today.day)) --day.year;
  }
  ClockReading local;
  local.year = static_cast<uint16_t>(day.year);
  local.month = static_cast<uint8_t>(day.month);
  local.day = static_cast<uint8_t>(day.day);
  local.hour = static_cast<uint8_t>(hour);
  local.minute = static_cast<uint8_t>(minute);
  local.second = static_cast<uint8_t>(second > 59 ? 59 : second);
  // The offset is asked for the logged moment, not for now, so a summer call reported in winter
  // keeps its summer offset.
  const int32_t offset = system.utcOffsetMinutes(local);
  // The sign is printed on its own, so the parts must be positive: -210 minutes becomes "-03:30".
  const int32_t magnitude = offset < 0 ? -offset : offset;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", day.year,
                day.month, day.day, hour, minute, local.second, offset < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return buffer;
}

CallEvent callFacts(System& system, const CallerSession& session, std::string_view nodeId,
                    std::string_view systemName) {
  CallEvent event;
  const ClockReading today = system.now();
  event.caller = utf8FromCp437(trimBlanksAndControls(session.callerName.view()));
  event.node = utf8FromCp437(nodeId);
  event.callStart = isoTime(session.sessionDate.view(), session.sessionTime.view(), today, system);
  // The session has one date for both times, so the end is first placed on the day of the start.
  event.callEnd = isoTime(session.sessionDate.view(), session.offlineTime.view(), today, system);
  // A call past midnight ends on the next day.
  if (!event.callStart.empty() && !event.callEnd.empty() &&
      event.callEnd.substr(0, 19) < event.callStart.substr(0, 19)) {
    // The 19 characters compared are the local date and time without the offset; their fixed
    // widths let them sort as text. A call from 23:50:00 to 00:10:00 first seems to end before it
    // began, then gets the next date, with the offset worked out again for that day.
    event.callEnd = isoTime(nextDay(event.callStart), session.offlineTime.view(), today, system);
  }
  event.ending = ending(session);
  event.system = utf8FromCp437(systemName);
  return event;
}

CallEvent reportEvent(System& system, const CallerSession& session, std::string_view nodeId,
                      std::string_view systemName, const ShortText& areaId,
                      const ComposedReport& report, int32_t number) {
  CallEvent event = callFacts(system, session, nodeId, systemName);
  event.subject = utf8FromCp437(report.subject.view());
  event.to = utf8FromCp437(report.toName.view());
  event.from = utf8FromCp437(report.fromName.view());
  // The store is one of the fixed names above and needs no conversion, while the area comes from
  // the id's own bytes.
  const auto [store, area] = storeAndArea(areaId.view());
  event.store = store;
  event.area = utf8FromCp437(area);
  event.number = number;
  for (const ReportActivity& activity : reportActivities(report, session)) {
    event.activities.push_back({utf8FromCp437(activity.text.view()), activity.count});
  }
  return event;
}

std::string reportText(const ComposedReport& report) {
  std::string text;
  for (const ReportLine& line : report.lines) {
    const std::string_view view = line.text.view();
    // Leaves out the control lines of network mail, known by their mark, a leading byte 1 or the
    // SEEN-BY: prefix. The empty check must come before view[0].
    if (line.kludge || (!view.empty() && view[0] == '\x01') || view.substr(0, 8) == "SEEN-BY:") {
      continue;
    }
    text += utf8FromCp437(view);
    text += '\n';
  }
  return text;
}

// Escapes what JSON does not allow inside a string. Bytes from 0x80 up pass unchanged, so the text
// must already be valid UTF-8. The unsigned copy keeps those bytes from comparing as negative and
// being escaped as control characters.
std::string jsonUtf8String(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          appendHex4(out, byte);
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string eventJson(const CallEvent& event,
                      const std::vector<std::pair<std::string, std::string>>& extra) {
  auto text = [](const std::string& value) {
    // An empty text means the fact is not known, so it is written as null, not as "".
    return value.empty() ? std::string("null") : jsonUtf8String(value);
  };
  std::string json = "{";
  auto member = [&json](std::string_view name, const std::string& value) {
    // Anything longer than the opening brace already holds a member, so a comma is due.
    if (json.size() > 1) json += ",";
    json += jsonUtf8String(name) + ":" + value;
  };
  member("caller", text(event.caller));
  member("subject", text(event.subject));
  member("to", text(event.to));
  member("from", text(event.from));
  member("store", text(event.store));
  member("area", text(event.area));
  member("number", event.number ? std::to_string(*event.number) : "null");
  member("node", text(event.node));
  member("call_start", text(event.callStart));
  member("call_end", text(event.callEnd));
  member("ending", text(event.ending));
  member("system", text(event.system));
  std::string activities = "[";
  for (const CallEvent::Activity& activity : event.activities) {
    if (activities.size() > 1) activities += ",";
    activities += "{\"text\":" + jsonUtf8String(activity.text) +
                  ",\"count\":" + (activity.count ? std::to_string(*activity.count) : "null") + "}";
  }
  member("activities", activities + "]");
  if (event.test) member("test", "true");
  // Values in `extra` are written as they are, so each must already be JSON: a string needs its
  // quotes and escapes. The names are escaped here.
  for (const auto& [name, value] : extra) member(name, value);
  return json + "}";
}

// Unknown facts are empty strings here, where the JSON has null. KELTO_EVENT holds the whole
// event, including the activities, which have no variable of their own.
std::vector<std::pair<std::string, std::string>> eventEnvironment(const CallEvent& event) {
  std::vector<std::pair<std::string, std::string>> environment = {
      {"KELTO_CALLER", event.caller},
      {"KELTO_SUBJECT", event.subject},
      {"KELTO_TO", event.to},
      {"KELTO_FROM", event.from},
      {"KELTO_STORE", event.store},
      {"KELTO_AREA", event.area},
      {"KELTO_NUMBER", event.number ? std::to_string(*event.number) : std::string()},
      {"KELTO_NODE", event.node},
      {"KELTO_CALL_START", event.callStart},
      {"KELTO_CALL_END", event.callEnd},
      {"KELTO_ENDING", event.ending},
      {"KELTO_SYSTEM", event.system},
      {"KELTO_EVENT", eventJson(event)},
  };
  // Added only for a test event, so a program can check whether the variable exists.
  if (event.test) environment.emplace_back("KELTO_TEST", "1");
  return environment;
}

}  // namespace kelto

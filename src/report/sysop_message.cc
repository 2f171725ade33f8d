#include "report/sysop_message.h"

#include <algorithm>
#include <array>
#include <memory>

#include "msgbase/message_base.h"
#include "report/language_file.h"
#include "report/store_readiness.h"
#include "report/template_header.h"
#include "shared/cp437.h"
#include "shared/crc32.h"
#include "shared/date_time.h"
#include "shared/failure_reason.h"
#include "shared/line_reader.h"
#include "shared/screen_colours.h"
#include "shared/shared_file.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

// A single character without a closing zero, so its users wrap it in a string_view of length 1.
constexpr char kBullet = '\xFE';

// These widths cut the values given to postVipReport and those from template lines alike.
constexpr size_t kNameWidth = 50;
constexpr size_t kSubjectWidth = 100;
constexpr size_t kAddressTextWidth = 128;

// A hex escape takes in all hex digits that follow it. It ends here because P is not one; a word
// starting with A to F would need a split literal.
constexpr std::string_view kProgramIdLine = "\x01PID: Kelto 1.03";
constexpr std::string_view kCreatedByLine = "       Created By: Kelto 1.03";
constexpr std::string_view kNoticeLine = "       A post-call VIP reporter for BBS sysops";

// One activity line of the report: the language text it is worded by, and
// its count where it has one.
struct ActivityEntry {
  size_t textNumber;
  bool counted;
  uint8_t count;
};

// The activity lines of a call, in the report's order, without the
// off-line line.
std::vector<ActivityEntry> activityEntries(const CallerSession& session) {
  const ActivityFlags& a = session.activity;
  std::vector<ActivityEntry> entries;
  if (session.carrierDropped) entries.push_back({1, false, 0});
  if (a.uploaded) entries.push_back({2, true, a.uploadCount});
  if (a.downloaded) entries.push_back({3, true, a.downloadCount});
  if (a.postedLocal) entries.push_back({4, true, a.localCount});
  if (a.postedEcho) entries.push_back({5, true, a.echoCount});
  if (a.postedNetmail) entries.push_back({6, true, a.netmailCount});
  if (a.ranDoor) entries.push_back({7, true, a.doorCount});
  if (a.readMessages) entries.push_back({8, false, 0});
  if (a.browsedFiles) entries.push_back({9, false, 0});
  if (a.emsiSession) entries.push_back({10, false, 0});
  if (a.joinedChat) entries.push_back({11, false, 0});
  if (entries.empty()) entries.push_back({12, false, 0});
  if (a.timeLimitHit) entries.push_back({13, false, 0});
  return entries;
}

// The footer's rule line, above and below the program's name.
ShortText footerRule() {
  return ShortText("    \xC4") + std::string(56, '\xCD') + std::string_view("\xC4");
}

// The composer's state for one report.
struct MessageSettings {
  ShortText areaId;
  ShortText fromName;
  ShortText toName;
  ShortText subject;
  ShortText templateFile;
  MailType mailType = MailType::kLocal;
  NetAddress origin;
  NetAddress destination;
};

struct Composer {
  Platform& platform;
  ActivityLog& log;
  const ProgramConfig& config;
  const CallerSession& session;
  const LanguageTable& language;
  MessageSettings settings;

  // True when the report was composed into `report`.
  bool compose(ComposedReport& report);
  // False when the line is a header command whose address is not valid.
  bool writeTemplateLine(ComposedReport& base, const ShortText& line);
  void writeActivityLines(ComposedReport& base);
  void writeFooter(ComposedReport& base);
  void showError(std::string_view screenText, std::string_view logText,
                 std::string_view reason = {});
};

// What is wrong with an address text; `what` names where it was written.
std::string invalidAddress(std::string_view what, std::string_view text) {
  return std::string(what) + " is not a valid address (zone:net/node.point, each part 0 to " +
         "65535): " + std::string(text);
}

void showErrorLine(Platform& platform, ActivityLog& log, const std::string& text) {
  platform.screen.setAttribute(kLightRed);
  platform.screen.writeLine("!  " + text);
  log.logLine(text);
  platform.screen.setAttribute(kCyan);
}

ShortText macroValue(char selector, const ProgramConfig& config, const CallerSession& session) {
  std::string_view name = session.callerName.view();
  size_t blank = name.find(' ');
  switch (upperCaseCp437(selector)) {
    case '@': return "@";
    case 'F': return name.substr(0, blank);
    case 'L':
      return blank == std::string_view::npos ? name.substr(0, 15) : name.substr(blank + 1, 15);
    case 'N': return trimBlanksAndControls(name);
    case 'B': return config.systemName;
    case 'S': return config.sysopName;
    case 'T': return session.sessionTime;
    case 'D': {
      std::string date(session.sessionDate.view());
      for (size_t i = 0; i < date.size(); ++i) {
        if (date[i] == ' ') date[i] = i == 3 ? ',' : '-';
      }
      return date;
    }
    case 'C': return trimBlanksAndControls(session.listFileName.view());
    default: return ShortText("<MACRO ERROR= @") + selector + ">";
  }
}

// The MSGID time stamp: hour, minute, second and hundredth in decimal
// without leading zeros, run together.
ShortText timeStampText(const ClockReading& now) {
  // 9:05:07.03 gives "9573". Different times can give the same text, which does no harm to a
  // parser, as it merely feeds the checksum of the MSGID.
  return longToText(now.hour) + longToText(now.minute).view() + longToText(now.second).view() +
         longToText(now.hundredths).view();
}

// Fills eight lower-case digits from the right, so leading zeros stay: 0x1A2B gives "00001a2b".
// The index is signed because the loop ends at -1.
ShortText hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

// Reads one address part: trimmed, blanks removed, decimal. An empty part
// is 0; false for one that is unreadable or outside 0..65535.
bool addressPart(std::string_view text, uint16_t* out) {
  std::string digits;
  for (char c : trimBlanksAndControls(text)) {
    // Blanks inside a part are dropped as well: "2 80" is read as 280.
    if (c != ' ') digits += c;
  }
  *out = 0;
  if (digits.empty()) return true;
  int32_t value = 0;
  // The range is tested on the wide value, before the cast: 65536 would otherwise be stored as 0.
  // On failure the part keeps the 0 set above.
  if (!readLong(digits, &value) || value < 0 || value > 0xFFFF) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

// The text between `from` (exclusive) and `to` (exclusive), or empty when
// either is missing or they are out of order.
std::string_view between(std::string_view text, size_t from, size_t to) {
  // The order test also keeps the unsigned length below from wrapping around.
  if (from == std::string_view::npos || to == std::string_view::npos || to <= from) return {};
  return text.substr(from + 1, to - from - 1);
}

// Writes `text` as message lines of at most 255 characters: an expanded line
// too long for one goes on in the next, as a long template line does.
void writeWrapped(ComposedReport& base, std::string_view text) {
  do {
    const size_t piece = std::min(text.size(), ShortText::kMaxLength);
    base.writeLine(ShortText(text.substr(0, piece)));
    text.remove_prefix(piece);
  } while (!text.empty());
}

// compose() applies this to sender, addressee and subject after the template is read, so
// underscores from the template and from the caller's arguments are both turned.
ShortText withBlanksForUnderscores(const ShortText& text) {
  std::string out(text.view());
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

void Composer::showError(std::string_view screenText, std::string_view logText,
                         std::string_view reason) {
  platform.screen.setAttribute(kLightRed);
  platform.screen.writeLine(screenText);
  log.logLine(logText);
  if (!reason.empty()) showFailureReason(platform.screen, log, reason);
  platform.screen.setAttribute(kCyan);
}

bool Composer::compose(ComposedReport& report) {
  if (config.netmail) settings.mailType = MailType::kNet;
  if (config.echoMail) settings.mailType = MailType::kEcho;

  LineReader reader(platform.files);
  if (!reader.open(settings.templateFile)) {
    showError(ShortText("!  Unable to open msg text file: ") + settings.templateFile.view(),
              ShortText("Unable to open msg file: ") + settings.templateFile.view(),
              failureReason(platform.files, settings.templateFile, lastFileError()));
    return false;
  }

  report = ComposedReport{};
  report.mailType = settings.mailType;
  report.echoed = config.echoMail;
  if (settings.mailType == MailType::kNet) {
    report.killSent = config.killSent;
    report.crash = config.crash;
  }

  ShortText serialText = config.sysopName + settings.toName.view() + settings.fromName.view() +
                         settings.subject.view() + timeStampText(platform.system.now()).view();
  // The header and the MSGID line carry the settings' addresses; the
  // template's %D and %O lines change the origin line only, unless FROMNODE
  // names no system, when %D gives the report the address it has.
  const NetAddress configuredOrigin = settings.origin;
  const NetAddress configuredDestination = settings.destination;
  report.writeLine("");  // the MSGID line, once the template has been read

  for (ShortText line = reader.nextLine(); reader.hasText(); line = reader.nextLine()) {
    if (!writeTemplateLine(report, messageSafeText(line))) {
      reader.close();
      return false;
    }
  }
  reader.close();
  const bool named = configuredOrigin.zone != 0 || configuredOrigin.net != 0 ||
                     configuredOrigin.node != 0;
  const NetAddress origin = named ? configuredOrigin : settings.origin;
  report.lines.front().text = ShortText("\x01MSGID: ") + formatAddress(origin).view() + " " +
                              hex8(crc32OfUpperText(serialText)).view();
  writeActivityLines(report);
  writeFooter(report);

  settings.fromName = withBlanksForUnderscores(settings.fromName);
  settings.toName = withBlanksForUnderscores(settings.toName);
  settings.subject = withBlanksForUnderscores(settings.subject);
  const ShortText addressee = trimBlanksAndControls(settings.toName.view());
  if (addressee.empty()) {
    // A message to nobody reaches nobody; a JAM base even stores it as no
    // message (its addressee's name CRC is the mark of an empty index slot).
    showError("!  Error saving message", "Error saving message",
              "the report has no addressee: set SYSOP or MSGTO, or mend the template's %T line");
    return false;
  }
  if (settings.mailType == MailType::kNet) {
    report.origin = origin;
    report.destination = configuredDestination;
  } else if (settings.mailType == MailType::kEcho) {
    report.origin = origin;
  }
  report.fromName = settings.fromName;
  report.toName = addressee;
  report.subject = settings.subject;
  report.isPrivate = !config.echoMail;
  PackedDosTime now = currentPackedDateTime(platform.system);
  report.date = packedDateText(now);
  report.time = packedTimeText(now);
  report.writeKludge(kProgramIdLine);
  return true;
}

bool Composer::writeTemplateLine(ComposedReport& base, const ShortText& line) {
  if (line.empty()) {
    base.writeLine(line);
    return true;
  }
  if (line[0] == '\x01') {
    base.writeKludge(line);
    return true;
  }
  if (line[0] == '%' && line.length() >= 2) {
    ShortText value = line.view().substr(2);
    const char command = headerCommandOf(line.view());
    bool valid = true;
    switch (command) {
      case 'F': settings.fromName = value.cut(kNameWidth); return true;
      case 'T': settings.toName = value.cut(kNameWidth); return true;
      case 'S': settings.subject = value.cut(kSubjectWidth); return true;
      case 'O':
        settings.destination = parseAddress(value.cut(kAddressTextWidth), settings.origin, &valid);
        break;
      case 'D':
        settings.origin = parseAddress(value.cut(kAddressTextWidth), settings.destination, &valid);
        break;
      case 'P':
      case 'E': return true;
      default: writeWrapped(base, expandMacros(line, config, session)); return true;
    }
    if (!valid) {
      showErrorLine(platform, log,
                    invalidAddress(std::string("The template's %") + command + " line", value));
    }
    return valid;
  }
  writeWrapped(base, expandMacros(line, config, session));
  return true;
}

void Composer::writeActivityLines(ComposedReport& base) {
  // A LANG.VIP made by another program may hold control characters, as may
  // the off-line time of a damaged log line; as blanks they cannot end a
  // netmail text or a line early. The padding is the composer's to set:
  // every text is filled with blanks to the full width, however it was
  // padded in the file, so the counts and the off-line time stand in one
  // column and a compiled text gives the line its default gives.
  auto text = [this](size_t number) {
    std::string wording(blankControls(language.texts[number].view()).view());
    wording.erase(wording.find_last_not_of(' ') + 1);
    return padRight("   " + wording, ' ', 3 + kLanguageTextWidth);
  };
  for (const ActivityEntry& entry : activityEntries(session)) {
    if (entry.counted) {
      base.writeLine(text(entry.textNumber) + " (" + longToText(entry.count).view() + ")");
    } else {
      base.writeLine(text(entry.textNumber));
    }
  }
  if (!session.offlineTime.empty()) {
    base.writeLine(text(14) + ": " +
                   blankControls(trimBlanksAndControls(session.offlineTime.view())).view());
  }
}

void Composer::writeFooter(ComposedReport& base) {
  const ShortText separator = footerRule();
  base.writeLine("");
  base.writeLine(separator);
  base.writeLine(kCreatedByLine);
  base.writeLine(kNoticeLine);
  base.writeLine(separator);
  base.writeLine("");
  if (config.echoMail) {
    base.writeLine("---");
    base.writeLine(ShortText(" * Origin: ") + config.origin.view() + " (" +
                   formatAddress(settings.origin).view() + ")");
  }
}

// The store's fields, then its body, in the order a composition makes
// them; the store keeps them until saveNewMessage.
void writeInto(MessageBase& base, const ComposedReport& report) {
  base.setMailType(report.mailType);
  base.beginNewMessage();
  base.setEchoed(report.echoed);
  if (report.mailType == MailType::kNet) {
    base.setOrig(report.origin);
    base.setDest(report.destination);
    base.setKillSent(report.killSent);
    base.setCrash(report.crash);
  } else if (report.mailType == MailType::kEcho) {
    base.setOrig(report.origin);
  }
  for (const ReportLine& line : report.lines) {
    if (line.kludge) {
      base.writeKludge(line.text);
    } else {
      base.writeLine(line.text);
    }
  }
  base.setFrom(report.fromName);
  base.setTo(report.toName);
  base.setSubject(report.subject);
  base.setPrivate(report.isPrivate);
  base.setDate(report.date);
  base.setTime(report.time);
  base.setLocal(true);
  base.setFileAttach(false);
}

}  // namespace

std::string expandMacros(std::string_view line, const ProgramConfig& config,
                         const CallerSession& session) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '@') {
      out += line[i];
      continue;
    }
    if (i + 1 == line.size()) break;  // a trailing "@" is dropped
    char selector = line[++i];
    ShortText value = macroValue(selector, config, session);
    // Control characters of an inserted value become blanks: a caller's
    // name must not start a control line or end one.
    out += upperCaseCp437(selector) == '@' ? value.view() : blankControls(value).view();
  }
  return std::string(trimBlanksAndControls(out));
}

// Folding the case first gives texts that differ only in case the same checksum.
uint32_t crc32OfUpperText(std::string_view text) {
  return crc32Bytes(upperCaseCp437(text).view(), kCrc32Start);
}

NetAddress parseNodeText(std::string_view input, bool* valid) {
  std::string text(input);
  // Makes the point optional: "2:280/464" becomes "2:280/464.0" and gives zone 2, net 280, node
  // 464, point 0. It also ensures that a dot is found for the point below.
  if (text.find('.') == std::string::npos) text += ".0";
  std::string_view t = text;
  size_t colon = t.find(':');
  // First and last positions are the same in a regular address. A second slash or dot stays inside
  // a part, where addressPart gets to see it: "1:2/3.4.5" gives the point text "4.5".
  size_t lastSlash = t.rfind('/');
  size_t firstSlash = t.find('/');
  size_t lastDot = t.rfind('.');
  size_t firstDot = t.find('.');
  NetAddress address;
  bool ok = addressPart(colon == std::string_view::npos ? std::string_view() : t.substr(0, colon),
                        &address.zone);
  // The call stands before "&& ok", so this part is still read when an earlier one failed.
  ok = addressPart(between(t, colon, lastSlash), &address.net) && ok;
  ok = addressPart(between(t, firstSlash, lastDot), &address.node) && ok;
  ok = addressPart(t.substr(firstDot + 1), &address.point) && ok;
  if (valid != nullptr) *valid = ok;
  return address;
}

// FROMNODE is checked for all mail types, since the origin goes into the MSGID line. A bad TONODE
// matters for netmail alone, where it becomes the destination.
std::string addressProblem(const ProgramConfig& config) {
  bool valid = true;
  parseNodeText(config.fromNode, &valid);
  if (!valid) return invalidAddress("FROMNODE", config.fromNode);
  parseNodeText(config.toNode, &valid);
  if (config.netmail && !valid) return invalidAddress("TONODE", config.toNode);
  return {};
}

ComposeOutcome composeVipReport(Platform& platform, ActivityLog& log,
                                const RunEnvironment& environment, const ProgramConfig& config,
                                const CallerSession& session, const ReportTarget& target,
                                ComposedReport* report) {
  // An address that is not valid would send the report elsewhere: nothing
  // is composed.
  const std::string problem = addressProblem(config);
  if (!problem.empty()) {
    showErrorLine(platform, log, problem);
    return {};
  }

  LanguageTable language;
  if (RuntimeError loaded = loadLanguageFile(platform, log, environment, language); !loaded.ok()) {
    return {false, loaded};
  }

  Composer composer{platform, log, config, session, language, {}};
  MessageSettings& settings = composer.settings;
  settings.origin = parseNodeText(config.fromNode);
  settings.destination = parseNodeText(config.toNode);
  settings.areaId = target.areaId;
  settings.fromName = target.sender.cut(kNameWidth);
  settings.toName = target.addressee.cut(kNameWidth);
  settings.subject = target.subject.cut(kSubjectWidth);
  settings.templateFile = target.templatePath;
  return {composer.compose(*report), {}};
}

std::vector<ReportActivity> reportActivities(const ComposedReport& report,
                                             const CallerSession& session) {
  const std::vector<ReportLine>& lines = report.lines;
  const ShortText rule = footerRule();
  size_t rules = 0;
  size_t footer = lines.size();
  for (size_t i = lines.size(); i-- > 0;) {
    if (lines[i].kludge || lines[i].text != rule) continue;
    footer = i;
    if (++rules == 2) break;
  }
  const std::vector<ActivityEntry> entries = activityEntries(session);
  // Before the footer: the activity lines, the off-line line, an empty line.
  const size_t after = 1 + (session.offlineTime.empty() ? 0 : 1);
  if (rules < 2 || footer < after + entries.size()) return {};
  const size_t first = footer - after - entries.size();
  std::vector<ReportActivity> activities;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string text(trimBlanksAndControls(lines[first + i].text.view()));
    ReportActivity activity;
    if (entries[i].counted) {
      const std::string suffix = " (" + longToText(entries[i].count).str() + ")";
      if (text.size() >= suffix.size() &&
          text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
        text = std::string(trimBlanksAndControls(text.substr(0, text.size() - suffix.size())));
      }
      activity.count = entries[i].count;
    }
    activity.text = text;
    activities.push_back(activity);
  }
  return activities;
}

StoreOutcome storeReport(Platform& platform, const ShortText& areaId,
                         const ComposedReport& report) {
  StoreOutcome outcome;
  std::unique_ptr<MessageBase> base;
  Status opened;
  if (!openMessageBase(platform, base, areaId, &opened, &outcome.problem)) {
    outcome.code = opened.code();
    return outcome;
  }
  writeInto(*base, report);
  const Status saved = base->saveNewMessage();
  outcome.step = StoreStep::kSave;
  outcome.code = saved.code();
  if (saved.code() == kReportTooLong) {
    outcome.reportBytes = base->composedBytes();
    outcome.storeLimit = base->maxReportBytes();
  }
  if (saved.ok()) {
    outcome.result = StoreResult::kSaved;
  } else if (base->savedUnconfirmed()) {
    outcome.result = StoreResult::kUnconfirmed;
  }
  if (outcome.result != StoreResult::kNotStored) {
    outcome.number = base->getMsgNumber();
    outcome.mendNote = base->mendNote();
  }
  closeMessageBase(base);
  return outcome;
}

void showStoreOutcome(Platform& platform, ActivityLog& log, const ShortText& areaId,
                      const StoreOutcome& outcome) {
  Screen& screen = platform.screen;
  const ShortText number = longToText(outcome.number);
  switch (outcome.result) {
    case StoreResult::kSaved:
      screen.writeLine(ShortText(std::string_view(&kBullet, 1)) + "  Message #" + number.view() +
                       " Saved...");
      log.logLine(ShortText("Message Saved OK! #") + number.view());
      break;
    case StoreResult::kUnconfirmed: {
      const std::string text =
          "The disk did not confirm message #" + number.str() + ": " +
          storeFailureReason(platform.files, areaId, StoreStep::kSave, outcome.code);
      showErrorLine(platform, log, text);
      break;
    }
    case StoreResult::kNotStored: {
      const std::string reason = storeFailureSummary(platform.files, areaId, outcome);
      screen.setAttribute(kLightRed);
      if (outcome.step == StoreStep::kOpen) {
        screen.writeLine(ShortText("!  Unable to open msg base: ") + areaId.view());
        log.logLine(ShortText("Unable to open msg base: ") + areaId.view());
      } else {
        screen.writeLine("!  Error saving message");
        log.logLine("Error saving message");
      }
      showFailureReason(screen, log, reason);
      screen.setAttribute(kCyan);
      break;
    }
  }
  if (!outcome.mendNote.empty()) log.logLine(outcome.mendNote);
}

std::string storeFailureSummary(Files& files, const ShortText& areaId,
                                const StoreOutcome& outcome) {
  if (outcome.code == kReportTooLong) {
    return reportTooLongReason(outcome.reportBytes, outcome.storeLimit);
  }
  return storeFailureReason(files, areaId, outcome.step, outcome.code, outcome.problem.view());
}

void touchSemaphore(Platform& platform, ActivityLog& log, const ProgramConfig& config) {
  const ShortText& shown = config.semaphorePath;
  Result<FileHandle> made = platform.files.create(config.semaphorePath);
  const Status done = made.ok() ? platform.files.close(*made) : made.status();
  if (done.ok()) {
    platform.screen.writeLine(ShortText(std::string_view(&kBullet, 1)) +
                              "  Updated Mailer Semaphore");
    log.logLine("Updated Semaphore File");
    return;
  }
  // This one failure line keeps the attribute in effect.
  platform.screen.writeLine(ShortText("!  Error Updating Semaphore: ") + shown.view());
  log.logLine(ShortText("Unable to update Semaphore: ") + shown.view());
  showFailureReason(platform.screen, log,
                    failureReason(platform.files, config.semaphorePath, done.code()));
}

}  // namespace kelto

#include "report/sysop_message.h"

#include <array>
#include <memory>

#include "msgbase/message_base.h"
#include "report/language_file.h"
#include "shared/cp437.h"
#include "shared/crc32.h"
#include "shared/date_time.h"
#include "shared/file_finder.h"
#include "shared/line_reader.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

constexpr uint8_t kAttrNormal = 3;
constexpr uint8_t kAttrError = 12;
constexpr char kBullet = '\xFE';

constexpr size_t kAreaIdWidth = 128;
constexpr size_t kNameWidth = 50;
constexpr size_t kSubjectWidth = 100;
constexpr size_t kAddressTextWidth = 128;

constexpr std::string_view kProgramIdLine = "\x01PID: Kelto 1.03";
constexpr std::string_view kCreatedByLine = "       Created By: Kelto 1.03";
constexpr std::string_view kNoticeLine = "       A post-call VIP reporter for BBS sysops";

// The composer's state for one report; header commands of one template file
// carry over to the next.
struct MessageSettings {
  ShortText areaId;
  ShortText fromName;
  ShortText toName;
  ShortText subject;
  ShortText templateFile;
  MailType mailType = MailType::Local;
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

  void compose();
  void writeTemplateLine(MessageBase& base, const ShortText& line);
  void writeActivityLines(MessageBase& base);
  void writeFooter(MessageBase& base);
  void touchSemaphore();
  void showError(std::string_view screenText, std::string_view logText);
};

// Control characters in a value inserted into the report become blanks: a
// caller's name must not start a control line or end one.
ShortText sanitized(std::string_view value) {
  ShortText out;
  for (char c : value) out += static_cast<unsigned char>(c) < 32 ? ' ' : c;
  return out;
}

ShortText macroValue(char selector, const ProgramConfig& config, const CallerSession& session) {
  std::string_view name = session.callerName.view();
  size_t blank = name.find(' ');
  switch (upperCaseCp437(selector)) {
    case '@':
      return "@";
    case 'F':
      return name.substr(0, blank);
    case 'L':
      return blank == std::string_view::npos ? name.substr(0, 15) : name.substr(blank + 1, 15);
    case 'N':
      return trimBlanksAndControls(name);
    case 'B':
      return config.systemName;
    case 'S':
      return config.sysopName;
    case 'T':
      return session.sessionTime;
    case 'D': {
      std::string date(session.sessionDate.view());
      for (size_t i = 0; i < date.size(); ++i) {
        if (date[i] == ' ') date[i] = i == 3 ? ',' : '-';
      }
      return date;
    }
    case 'C':
      return trimBlanksAndControls(session.listFileName.view());
    default:
      return ShortText("<MACRO ERROR= @") + selector + ">";
  }
}

// The MSGID time stamp: hour, minute, second and hundredth in decimal
// without leading zeros, run together.
ShortText timeStampText(const ClockReading& now) {
  return longToText(now.hour) + longToText(now.minute).view() + longToText(now.second).view() +
         longToText(now.hundredths).view();
}

ShortText hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

// Reads one address part: trimmed, cut, blanks removed, decimal; else 0.
uint16_t addressPart(std::string_view text, size_t width) {
  std::string digits;
  const ShortText part = ShortText(trimBlanksAndControls(text)).cut(width);
  for (char c : part.view()) {
    if (c != ' ') digits += c;
  }
  int32_t value = 0;
  if (digits.empty() || !readLong(digits, &value)) return 0;
  return static_cast<uint16_t>(value);
}

// The text between `from` (exclusive) and `to` (exclusive), or empty when
// either is missing or they are out of order.
std::string_view between(std::string_view text, size_t from, size_t to) {
  if (from == std::string_view::npos || to == std::string_view::npos || to <= from) return {};
  return text.substr(from + 1, to - from - 1);
}

ShortText withBlanksForUnderscores(const ShortText& text) {
  std::string out(text.view());
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

void Composer::showError(std::string_view screenText, std::string_view logText) {
  platform.screen.setAttribute(kAttrError);
  platform.screen.writeLine(screenText);
  log.logLine(logText);
  platform.screen.setAttribute(kAttrNormal);
}

void Composer::compose() {
  if (config.netmail) settings.mailType = MailType::Net;
  if (config.echoMail) settings.mailType = MailType::Echo;

  LineReader reader(platform.files);
  if (!reader.open(settings.templateFile)) {
    showError(ShortText("!  Unable to open msg text file: ") + settings.templateFile.view(),
              ShortText("Unable to open msg file: ") + settings.templateFile.view());
    return;
  }
  std::unique_ptr<MessageBase> base;
  if (!openMessageBase(platform, base, settings.areaId)) {
    showError(ShortText("!  Unable to open msg base: ") + settings.areaId.view(),
              ShortText("Unable to open msg base: ") + settings.areaId.view());
    reader.close();
    return;
  }

  base->setMailType(settings.mailType);
  base->beginNewMessage();
  base->setEchoed(config.echoMail);
  if (settings.mailType == MailType::Net) {
    base->setOrig(settings.origin);
    base->setDest(settings.destination);
    base->setKillSent(config.killSent);
    base->setCrash(config.crash);
  } else if (settings.mailType == MailType::Echo) {
    base->setOrig(settings.origin);
  }

  ShortText serialText = config.sysopName + settings.toName.view() + settings.fromName.view() +
                         settings.subject.view() + timeStampText(platform.system.now()).view();
  base->writeLine(ShortText("\x01MSGID: ") +
                  trimBlanksAndControls(formatAddressNoPoint(settings.origin).view()) + " " +
                  hex8(crc32OfUpperText(serialText)).view());

  for (ShortText line = reader.nextLine(); reader.hasText(); line = reader.nextLine()) {
    writeTemplateLine(*base, line);
  }
  writeActivityLines(*base);
  writeFooter(*base);

  settings.fromName = withBlanksForUnderscores(settings.fromName);
  settings.toName = withBlanksForUnderscores(settings.toName);
  settings.subject = withBlanksForUnderscores(settings.subject);
  base->setFrom(settings.fromName);
  base->setTo(trimBlanksAndControls(settings.toName.view()));
  base->setSubject(settings.subject);
  base->setPrivate(!config.echoMail);
  PackedDosTime now = currentPackedDateTime(platform.system);
  base->setDate(packedDateText(now));
  base->setTime(packedTimeText(now));
  base->setLocal(true);
  base->setFileAttach(false);
  base->writeKludge(kProgramIdLine);

  if (!base->saveNewMessage().ok()) {
    showError("!  Error saving message", "Error saving message");
  } else {
    ShortText number = longToText(base->getMsgNumber());
    platform.screen.writeLine(ShortText(std::string_view(&kBullet, 1)) + "  Message #" +
                              number.view() + " Saved...");
    log.logLine(ShortText("Message Saved OK! #") + number.view());
    if (settings.mailType == MailType::Net && !config.semaphorePath.empty()) touchSemaphore();
  }
  closeMessageBase(base);
  reader.close();
}

void Composer::writeTemplateLine(MessageBase& base, const ShortText& line) {
  if (line.empty()) {
    base.writeLine(line);
    return;
  }
  if (line[0] == '\x01') {
    base.writeKludge(line);
    return;
  }
  if (line[0] == '%' && line.length() >= 2) {
    ShortText value = line.view().substr(2);
    // Only the ASCII letters name a command: "%\x82" (e acute) is text, not %E.
    switch (upperCaseAscii(line.view().substr(1, 1))[0]) {
      case 'F':
        settings.fromName = value.cut(kNameWidth);
        return;
      case 'T':
        settings.toName = value.cut(kNameWidth);
        return;
      case 'S':
        settings.subject = value.cut(kSubjectWidth);
        return;
      case 'O':
        settings.destination = parseAddress(value.cut(kAddressTextWidth), settings.origin);
        return;
      case 'D':
        settings.origin = parseAddress(value.cut(kAddressTextWidth), settings.destination);
        return;
      case 'P':
      case 'E':
        return;
      default:
        break;
    }
  }
  base.writeLine(expandMacros(line, config, session));
}

void Composer::writeActivityLines(MessageBase& base) {
  const ActivityFlags& a = session.activity;
  auto text = [this](size_t number) { return ShortText("   ") + language.texts[number].view(); };
  auto counted = [&](size_t number, uint8_t count) {
    base.writeLine(text(number) + " (" + longToText(count).view() + ")");
  };
  if (session.carrierDropped) base.writeLine(text(1));
  if (a.uploaded) counted(2, a.uploadCount);
  if (a.downloaded) counted(3, a.downloadCount);
  if (a.postedLocal) counted(4, a.localCount);
  if (a.postedEcho) counted(5, a.echoCount);
  if (a.postedNetmail) counted(6, a.netmailCount);
  if (a.ranDoor) counted(7, a.doorCount);
  if (a.readMessages) base.writeLine(text(8));
  if (a.browsedFiles) base.writeLine(text(9));
  if (a.emsiSession) base.writeLine(text(10));
  if (a.joinedChat) base.writeLine(text(11));
  bool anything = session.carrierDropped || a.uploaded || a.downloaded || a.postedLocal ||
                  a.postedEcho || a.postedNetmail || a.ranDoor || a.readMessages ||
                  a.browsedFiles || a.emsiSession || a.joinedChat;
  if (!anything) base.writeLine(text(12));
  if (a.timeLimitHit) base.writeLine(text(13));
  if (!session.offlineTime.empty()) {
    base.writeLine(text(14) + ": " + trimBlanksAndControls(session.offlineTime.view()));
  }
}

void Composer::writeFooter(MessageBase& base) {
  const ShortText separator =
      ShortText("    \xC4") + std::string(56, '\xCD') + std::string_view("\xC4");
  base.writeLine("");
  base.writeLine(separator);
  base.writeLine(kCreatedByLine);
  base.writeLine(kNoticeLine);
  base.writeLine(separator);
  base.writeLine("");
  if (config.echoMail) {
    base.writeLine("---");
    base.writeLine(ShortText("* Origin: ") + config.origin.view() + " (" +
                   formatAddressNoPoint(settings.origin).view() + ")");
  }
}

// Empties the mailer's rescan semaphore (creating it when missing).
void Composer::touchSemaphore() {
  ShortText shown = upperCaseAscii(config.semaphorePath);
  Result<FileHandle> made = platform.files.create(config.semaphorePath);
  if (made.ok() && platform.files.close(*made).ok()) {
    platform.screen.writeLine(ShortText(std::string_view(&kBullet, 1)) +
                              "  Updated Mailer Semaphore");
    log.logLine("Updated Semaphore File");
    return;
  }
  // This one failure line keeps the attribute in effect.
  platform.screen.writeLine(ShortText("!  Error Updating Semaphore: ") + shown.view());
  log.logLine(ShortText("Unable to update Semaphore: ") + shown.view());
}

}  // namespace

ShortText expandMacros(std::string_view line, const ProgramConfig& config,
                       const CallerSession& session) {
  ShortText out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '@') {
      out += line[i];
      continue;
    }
    if (i + 1 == line.size()) break;  // a trailing "@" is dropped
    char selector = line[++i];
    ShortText value = macroValue(selector, config, session);
    out += upperCaseCp437(selector) == '@' ? value.view() : sanitized(value).view();
  }
  return trimBlanksAndControls(out.view());
}

uint32_t crc32OfUpperText(std::string_view text) {
  return crc32Bytes(upperCaseCp437(text).view(), kCrc32Start);
}

NetAddress parseNodeText(std::string_view input) {
  std::string text(input);
  if (text.find('.') == std::string::npos) text += ".0";
  std::string_view t = text;
  size_t colon = t.find(':');
  size_t lastSlash = t.rfind('/');
  size_t firstSlash = t.find('/');
  size_t lastDot = t.rfind('.');
  size_t firstDot = t.find('.');
  NetAddress address;
  address.zone = addressPart(colon == std::string_view::npos ? std::string_view() : t.substr(0, colon), 4);
  address.net = addressPart(between(t, colon, lastSlash), 5);
  address.node = addressPart(between(t, firstSlash, lastDot), 5);
  address.point = addressPart(t.substr(firstDot + 1), 3);
  return address;
}

void postVipReport(Platform& platform, ActivityLog& log, const RunEnvironment& environment,
                   const RunOptions& /*options*/, const ProgramConfig& config,
                   const CallerSession& session, const ShortText& sender,
                   const ShortText& subject, const ShortText& addressee,
                   const ShortText& areaId, const ShortText& templatePath) {
  LanguageTable language;
  loadLanguageFile(platform, log, environment, language);

  Composer composer{platform, log, config, session, language, {}};
  MessageSettings& settings = composer.settings;
  settings.origin = parseNodeText(config.fromNode);
  settings.destination = parseNodeText(config.toNode);
  settings.areaId = areaId.cut(kAreaIdWidth);
  settings.fromName = sender.cut(kNameWidth);
  settings.toName = addressee.cut(kNameWidth);
  settings.subject = subject.cut(kSubjectWidth);

  FileFinder finder(platform.files);
  for (finder.findFirst(templatePath); finder.found(); finder.findNext()) {
    settings.templateFile = finder.foundPath();
    composer.compose();
  }
}

}  // namespace kelto

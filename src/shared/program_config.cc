/*
 * Reads the configuration file into a ProgramConfig. readProgramConfig passes the lines one by one
 * to applyConfigLine, which looks up the keyword in a fixed table, takes the text after the first
 * "=" as the value and lets apply store it. Lines act in file order, so a later setting normally
 * replaces an earlier one, while NODROP and BADNAMEMASK accumulate. Bad values raise no warning
 * here; only lines that begin with no known keyword are collected as ignored.
 */
#include "shared/program_config.h"

#include <array>
#include <string>

#include "shared/cp437.h"
#include "shared/failure_reason.h"
#include "shared/text_helpers.h"
#include "shared/text_lines.h"
#include "shared/trim.h"

namespace kelto {
namespace {

// A new keyword needs a value here, a row in kKeywords and a case in apply.
enum class Keyword {
  kMsgBase,
  kSysop,
  kBaseType,
  kBoard,
  kEcho,
  kOrigin,
  kSystem,
  kLogFile,
  kExpandedLog,
  kCopyColumn,
  kNoDrop,
  kBadNameMask,
  kFromNode,
  kToNode,
  kMsgTo,
  kSemaphore,
  kCrash,
  kKill,
  kMailPath,
  kNet,
  kEmulator,
  kNotifyWait,
  kNotify,
};

struct KeywordEntry {
  std::string_view text;
  Keyword keyword;
};

// The size must follow the number of rows: a row too many does not compile, and one too few leaves
// an entry with empty text. The order of rows does not affect matching, but configKeywords lists
// them in it.
constexpr std::array<KeywordEntry, 23> kKeywords = {{
    {"MSGBASE", Keyword::kMsgBase},
    {"SYSOP", Keyword::kSysop},
    {"BASETYPE", Keyword::kBaseType},
    {"BOARD", Keyword::kBoard},
    {"ECHO", Keyword::kEcho},
    {"ORIGIN", Keyword::kOrigin},
    {"SYSTEM", Keyword::kSystem},
    {"LOGFILE", Keyword::kLogFile},
    {"EXPANDEDLOG", Keyword::kExpandedLog},
    {"COPYCOLUMN", Keyword::kCopyColumn},
    {"NODROP", Keyword::kNoDrop},
    {"BADNAMEMASK", Keyword::kBadNameMask},
    {"FROMNODE", Keyword::kFromNode},
    {"TONODE", Keyword::kToNode},
    {"MSGTO", Keyword::kMsgTo},
    {"SEMAPHORE", Keyword::kSemaphore},
    {"CRASH", Keyword::kCrash},
    {"KILL", Keyword::kKill},
    {"MAILPATH", Keyword::kMailPath},
    {"NET", Keyword::kNet},
    {"EMULATOR", Keyword::kEmulator},
    {"NOTIFYWAIT", Keyword::kNotifyWait},
    {"NOTIFY", Keyword::kNotify},
}};

// The cast keeps characters above 127 from counting as blanks where char is signed and they would
// be negative.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A flag is on unless its value says no.
bool flagValue(const ShortText& value) {
  const ShortText upper = upperCaseAscii(value);
  // An empty value is not in this list, so a bare "CRASH" or "CRASH=" switches the flag on.
  return !(upper == "NO" || upper == "OFF" || upper == "FALSE" || upper == "0");
}

void apply(Keyword keyword, const ShortText& value, const RunEnvironment& environment,
           ProgramConfig& config) {
  switch (keyword) {
    case Keyword::kMsgBase: config.msgBase = value; break;
    case Keyword::kSysop: config.sysopName = value; break;
    case Keyword::kBaseType: config.baseType = value; break;
    case Keyword::kBoard: config.board = value; break;
    case Keyword::kEcho: config.echoMail = flagValue(value); break;
    case Keyword::kOrigin: config.origin = value.cut(ProgramConfig::kOriginWidth); break;
    case Keyword::kSystem: config.systemName = value; break;
    // The node is put in at once, so ignored-line warnings collected later already carry the final
    // log path.
    case Keyword::kLogFile: config.logFile = substituteNode(value, environment.nodeId); break;
    case Keyword::kExpandedLog: config.expandedLog = flagValue(value); break;
    case Keyword::kCopyColumn:
      config.copyColumnText = value;
      // Only the low byte is kept, so 300 becomes 44; copyColumnText still holds what was typed.
      config.copyColumn = static_cast<uint8_t>(static_cast<uint32_t>(textToLong(value)) & 0xFF);
      break;
    case Keyword::kNoDrop:
      // The last text is recorded even when it is empty or the list is full; only the list itself
      // has those limits.
      config.lastNoDropText = value;
      if (!value.empty() && config.noDropTexts.size() < ProgramConfig::kMaxNoDropTexts) {
        config.noDropTexts.push_back(value.cut(ProgramConfig::kNoDropTextWidth));
      }
      break;
    // Repeated lines are joined with nothing put between them.
    case Keyword::kBadNameMask: config.badNameMask += value; break;
    case Keyword::kFromNode: config.fromNode = value; break;
    case Keyword::kToNode: config.toNode = value; break;
    case Keyword::kMsgTo: config.msgTo = value; break;
    case Keyword::kSemaphore: config.semaphorePath = value; break;
    case Keyword::kCrash: config.crash = flagValue(value); break;
    case Keyword::kKill: config.killSent = flagValue(value); break;
    case Keyword::kMailPath: config.mailPath = value; break;
    case Keyword::kNet: config.netmail = flagValue(value); break;
    case Keyword::kEmulator: config.emulator = value; break;
    case Keyword::kNotifyWait: {
      config.notifyWaitText = value;
      int32_t seconds = 0;
      // An unreadable, zero or negative wait leaves the seconds as they were, while notifyWaitText
      // shows what was written.
      if (readLong(value.view(), &seconds) && seconds > 0) {
        config.notifyWaitSeconds = static_cast<uint32_t>(seconds);
      }
      break;
    }
    case Keyword::kNotify: config.notify = value; break;
  }
}

// The keyword the line begins with (after its leading blanks), followed by
// "=", a blank or the end of the line; null when it begins with none.
const KeywordEntry* keywordOf(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  for (const KeywordEntry& entry : kKeywords) {
    // On a blank line start equals the size, which substr accepts and answers with an empty view.
    const std::string_view word = line.substr(start, entry.text.size());
    if (word.size() != entry.text.size() || upperCaseCp437(word) != entry.text) continue;
    const size_t after = start + word.size();
    // The check on the next character keeps a keyword from matching the start of a longer word:
    // "NOTIFYWAIT=5" is not taken for NOTIFY, because "W" follows.
    if (after == line.size() || line[after] == '=' || isBlank(line[after])) return &entry;
  }
  return nullptr;
}

// The name the warnings give the file: its own name, without a directory.
std::string_view shownName(std::string_view path) {
  // The colon counts as well, so "C:KELTO.CFG" is shown as "KELTO.CFG".
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

// A ";" behind a value is not stripped: "BOARD=5 ; main" stores "5 ; main". The hint points to
// that when the caller has a problem to report with such a value.
std::string withCommentHint(std::string problem, std::string_view value) {
  if (value.find(';') != std::string_view::npos) {
    problem += ": comments go on lines of their own";
  }
  return problem;
}

// The views point at string literals, so they stay valid for the whole run.
std::vector<std::string_view> configKeywords() {
  std::vector<std::string_view> keywords;
  for (const KeywordEntry& entry : kKeywords) keywords.push_back(entry.text);
  return keywords;
}

// An empty result means there is nothing to warn about. Names are compared in upper case, but the
// note quotes the setting as it was typed.
std::string emulatorLockNote(const ProgramConfig& config) {
  const ShortText emulator = upperCaseAscii(config.emulator);
  const std::string setting = "EMULATOR=" + config.emulator.str() + ": ";
  if (emulator.empty() || emulator == "DOSEMU2") return {};
  if (emulator == "DOSBOX" || emulator == "DOSBOX-STAGING") {
    return setting +
           "DOSBox keeps the BBS's region locks to itself, so Kelto cannot see them; "
           "with more than one node on the base, see kelto(1), LOCKS";
  }
  if (emulator == "DOSBOX-X") {
    return setting +
           "DOSBox-X's region locks are unreliable on Linux, so Kelto may not see "
           "them; with more than one node on the base, see kelto(1), LOCKS";
  }
  return setting + "not an emulator Kelto knows (DOSEMU2, DOSBOX, DOSBOX-STAGING, DOSBOX-X)";
}

ShortText substituteNode(std::string_view path, std::string_view nodeId) {
  // Only the first "*N" is replaced, and the inserted text is not scanned again: "LOG*N.TXT" with
  // node 2 gives "LOG2.TXT". Writing the test as i + 1 < size keeps it right for an empty path,
  // where size - 1 would wrap.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    if (path[i] == '*' && (path[i + 1] == 'N' || path[i + 1] == 'n')) {
      std::string result(path.substr(0, i));
      result += nodeId;
      result += path.substr(i + 2);
      return ShortText(result);
    }
  }
  return ShortText(path);
}

ConfigLine applyConfigLine(std::string_view line, const RunEnvironment& environment,
                           ProgramConfig& config, bool cut) {
  const std::string_view content = trimBlanksAndControls(line);
  if (content.empty() || content[0] == ';') return ConfigLine::kBlankOrComment;
  const KeywordEntry* entry = keywordOf(line);
  if (entry == nullptr) return ConfigLine::kIgnored;
  // The first "=" separates, so a value may contain others: "NOTIFY=run a=b" stores "run a=b".
  // Without any "=" the value is empty even if text follows, as in "BOARD 5".
  const size_t equals = line.find('=');
  const ShortText value = equals == std::string_view::npos
                              ? ShortText()
                              : ShortText(trimBlanksAndControls(line.substr(equals + 1)));
  apply(entry->keyword, value, environment, config);
  // A command cut short would run something else: it is refused whole.
  if (entry->keyword == Keyword::kNotify) config.notifyCut = cut;
  return ConfigLine::kSetting;
}

ShortText programConfigPath(const RunOptions& options, const RunEnvironment& environment) {
  // No separator is added, so programDir has to end in one.
  return options.altConfigPath.empty() ? environment.programDir + "KELTO.CFG"
                                       : options.altConfigPath;
}

ProgramConfigRead readProgramConfig(Files& files, const ShortText& path,
                                    const RunEnvironment& environment) {
  ProgramConfigRead found;
  Result<FileHandle> handle = files.open(path, kModeReadDenyNone);
  if (!handle.ok()) {
    // When the file cannot be opened, the configuration keeps its defaults and only openCode and
    // openReason tell of it; readError is for failures after the opening.
    found.openCode = handle.code();
    found.openReason = failureReason(files, path, handle.code());
    return found;
  }
  const std::string_view name = shownName(path.view());
  uint32_t number = 0;
  Status read = forEachTextLine(files, *handle, [&](const ShortText& line, bool cut) {
    // Blank lines and comments are counted too, so the number in a warning matches the line in the
    // file.
    ++number;
    if (applyConfigLine(line, environment, found.config, cut) != ConfigLine::kIgnored) return;
    // The warning takes the log file known at this point; one that stands before LOGFILE carries
    // the earlier value.
    found.ignoredLines.push_back(
        {std::string(name) + " line " + std::to_string(number) + " ignored: " + line.str(),
         found.config.logFile});
  });
  // The file is closed before either status is looked at, so a failed read does not leave the
  // handle open. If both fail, the read error is the one kept, and the settings applied up to then
  // remain in found.config.
  Status closed = files.close(*handle);
  if (!read.ok()) {
    found.readError = {read.code(), "reading the program configuration", path.str()};
  } else if (!closed.ok()) {
    found.readError = {closed.code(), "closing the program configuration", path.str()};
  }
  return found;
}

}  // namespace kelto

/*
 * Reads the settings file into a ProgramConfig, line by line. readProgramConfig opens it and
 * passes the lines that do not start with ";" to applyConfigLine, which takes out the value and
 * calls apply for every table keyword it finds in the line. Later lines overwrite earlier ones for
 * single values, while the no-drop texts and the bad name mask accumulate, and a flag once set
 * here stays set.
 */
#include "run/program_config.h"

#include <array>

#include "run/screen_lines.h"
#include "run/text_lines.h"
#include "shared/cp437.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

enum class Keyword {
  kMsgBase, kSysop, kBaseType, kBoard, kEcho, kOrigin, kSystem, kLogFile, kExpandedLog,
  kCopyColumn, kNoDrop, kBadNameMask, kFromNode, kToNode, kMsgTo, kSemaphore, kCrash,
  kKill, kMailPath, kNet,
};

struct KeywordEntry {
  std::string_view text;
  Keyword keyword;
};

// Searched in this order; each one present in a line is applied.
constexpr std::array<KeywordEntry, 20> kKeywords = {{
    {"MSGBASE", Keyword::kMsgBase},         {"SYSOP", Keyword::kSysop},
    {"BASETYPE", Keyword::kBaseType},       {"BOARD", Keyword::kBoard},
    {"ECHO", Keyword::kEcho},               {"ORIGIN", Keyword::kOrigin},
    {"SYSTEM", Keyword::kSystem},           {"LOGFILE", Keyword::kLogFile},
    {"EXPANDEDLOG", Keyword::kExpandedLog}, {"COPYCOLUMN", Keyword::kCopyColumn},
    {"NODROP", Keyword::kNoDrop},           {"BADNAMEMASK", Keyword::kBadNameMask},
    {"FROMNODE", Keyword::kFromNode},       {"TONODE", Keyword::kToNode},
    {"MSGTO", Keyword::kMsgTo},             {"SEMAPHORE", Keyword::kSemaphore},
    {"CRASH", Keyword::kCrash},             {"KILL", Keyword::kKill},
    {"MAILPATH", Keyword::kMailPath},       {"NET", Keyword::kNet},
}};

void apply(Keyword keyword, const ShortText& value, const RunEnvironment& environment,
           ProgramConfig& config) {
  switch (keyword) {
    case Keyword::kMsgBase: config.msgBase = value; break;
    case Keyword::kSysop: config.sysopName = value; break;
    case Keyword::kBaseType: config.baseType = value; break;
    case Keyword::kBoard: config.board = value; break;
    case Keyword::kEcho: config.echoMail = true; break;
    case Keyword::kOrigin: config.origin = value.cut(ProgramConfig::kOriginWidth); break;
    case Keyword::kSystem: config.systemName = value; break;
    case Keyword::kLogFile: config.logFile = substituteNode(value, environment.nodeId); break;
    case Keyword::kExpandedLog: config.expandedLog = true; break;
    case Keyword::kCopyColumn:
      // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
      config.copyColumn = static_cast<uint8_t>(static_cast<uint32_t>(textToLong(value)) & 0xFF);
      break;
    case Keyword::kNoDrop:
      // Recorded even when the text is empty or the list is full; the list itself takes only
      // non-empty texts, up to kMaxNoDropTexts of them, each cut to kNoDropTextWidth.
      config.lastNoDropText = value;
      if (!value.empty() && config.noDropTexts.size() < ProgramConfig::kMaxNoDropTexts) {
        config.noDropTexts.push_back(value.cut(ProgramConfig::kNoDropTextWidth));
      }
      break;
    // Appended without a separator, so several lines join into one mask.
    case Keyword::kBadNameMask: config.badNameMask += value; break;
    case Keyword::kFromNode: config.fromNode = value; break;
    case Keyword::kToNode: config.toNode = value; break;
    case Keyword::kMsgTo: config.msgTo = value; break;
    case Keyword::kSemaphore: config.semaphorePath = value; break;
    case Keyword::kCrash: config.crash = true; break;
    case Keyword::kKill: config.killSent = true; break;
    case Keyword::kMailPath: config.mailPath = value; break;
    case Keyword::kNet: config.netmail = true; break;
  }
}

}  // namespace

// Only the first mark is replaced, and the inserted id is not searched again: LOG*N.TXT with node
// 3 gives LOG3.TXT. Writing the bound as i + 1 < size keeps the look-ahead inside the path and an
// empty path from wrapping round.
ShortText substituteNode(std::string_view path, std::string_view nodeId) {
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

void applyConfigLine(std::string_view line, const RunEnvironment& environment,
                     ProgramConfig& config) {
  const ShortText upper = upperCaseCp437(line);
  // The value comes from the line as written, since the upper-cased copy serves only the keyword
  // search, and it starts after the first "=": ORIGIN=a=b gives a=b.
  const size_t equals = line.find('=');
  const ShortText value =
      equals == std::string_view::npos ? ShortText() : ShortText(trimBlanksAndControls(line.substr(equals + 1)));
  // A keyword counts wherever it stands in the line, the value included, and the loop does not
  // stop at a match, so one line can apply several settings, each with the same value.
  for (const KeywordEntry& entry : kKeywords) {
    if (upper.view().find(entry.text) != std::string_view::npos) {
      apply(entry.keyword, value, environment, config);
    }
  }
}

bool readProgramConfig(Platform& platform, ActivityLog& log, const RunOptions& options,
                       const RunEnvironment& environment, ProgramConfig& config) {
  const ShortText path = options.altConfigPath.empty() ? environment.programDir + "KELTO.CFG"
                                                       : options.altConfigPath;
  Screen& screen = platform.screen;
  Result<FileHandle> handle = platform.files.open(path, kModeReadDenyNone);
  if (!handle.ok()) {
    screen.setAttribute(kAttrError);
    screen.writeLine("");
    screen.writeLine("!  " + path + " not found, or corrupt...");
    screen.setAttribute(kAttrText);
    log.logLine("Could not open " + path);
    return false;
  }
  screen.writeLine(path);

  Status read = forEachTextLine(platform.files, *handle, [&](const ShortText& line) {
    if (!line.empty() && line[0] == ';') return;
    applyConfigLine(line, environment, config);
  });
  // Closed before either status is looked at, so a failed read does not leave the handle open; a
  // read error is then reported ahead of a close error.
  Status closed = platform.files.close(*handle);
  if (!read.ok()) runtimeStop(platform, read.code(), "reading the program configuration");
  if (!closed.ok()) runtimeStop(platform, closed.code(), "closing the program configuration");
  return true;
}

}  // namespace kelto

// The run-wide records: one instance each, filled once in the order of a run
// (command line, environment, program configuration, BBS configuration) and
// only read afterwards, with one exception: the second pass of the dual check
// sets RunOptions::specialList, so that the rest of the run (the findings'
// wording, the report's subject) speaks of the special list.
#ifndef KELTO_SHARED_RUN_RECORDS_H_
#define KELTO_SHARED_RUN_RECORDS_H_

#include <cstdint>
#include <vector>

#include "shared/short_text.h"

namespace kelto {

// What the command line asked for.
struct RunOptions {
  bool helpRequested = false;
  bool helpWords = false;  // --help, -h or help: the help needs no KELTO.CFG
  bool versionRequested = false;
  bool langCompile = false;
  ShortText langSourcePath;
  bool langDump = false;
  bool testMode = false;
  bool noLog = false;
  bool pauseAtExit = false;
  ShortText altConfigPath;
  ShortText controlListPath;
  bool specialList = false;  // also set by the second pass of the dual check (see above)
  bool dualMode = false;
  bool json = false;        // --json: the run as one JSON object on standard output
  bool notifyTest = false;  // /NOTIFY with /T: the command runs once with a test event
  // Switches with a letter of no meaning, as typed: shown and logged, then
  // passed over.
  std::vector<ShortText> unknownSwitches;
};

// Where the program and the BBS live.
struct RunEnvironment {
  ShortText programDir;  // ends in a separator
  ShortText raDir;       // RA, ending in a separator
  ShortText nodeId;      // TASK, else NODE; may be empty
};

// The settings of KELTO.CFG.
struct ProgramConfig {
  static constexpr size_t kMaxNoDropTexts = 10;
  static constexpr size_t kNoDropTextWidth = 25;
  static constexpr size_t kOriginWidth = 50;

  ShortText msgBase;
  ShortText sysopName = "The Sysop";
  ShortText baseType;
  ShortText board;
  bool echoMail = false;
  ShortText origin;
  ShortText systemName = "This RemoteAccess BBS";
  ShortText logFile;
  bool expandedLog = false;
  uint8_t copyColumn = 13;
  ShortText copyColumnText;  // COPYCOLUMN as written, for the start-up check
  std::vector<ShortText> noDropTexts;
  ShortText lastNoDropText;
  ShortText badNameMask = "{}[]_.";
  ShortText fromNode;
  ShortText toNode;
  ShortText msgTo;
  ShortText semaphorePath;
  bool crash = false;
  bool killSent = false;
  ShortText mailPath;
  bool netmail = false;
  ShortText emulator;        // EMULATOR: what the BBS runs in, as the sysop names it
  ShortText notify;          // NOTIFY: the command line run after each report
  bool notifyCut = false;    // the NOTIFY line was longer than a line may be
  ShortText notifyWaitText;  // NOTIFYWAIT as written
  uint32_t notifyWaitSeconds = 10;
};

// What was taken from CONFIG.RA.
struct RaConfig {
  static constexpr size_t kUserIndexDirWidth = 60;

  ShortText configPath;
  ShortText logPath;
  ShortText userIndexDir;
};

}  // namespace kelto

#endif  // KELTO_SHARED_RUN_RECORDS_H_

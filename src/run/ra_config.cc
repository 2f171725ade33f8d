/*
 * Locates CONFIG.RA, reads its first record and fills the caller's RaConfig with the log path and
 * user-index directory. readRaConfig drives the work: it picks the path, reads one record into a
 * buffer and hands that to decodeRaConfigRecord, which touches no file. A file that won't open or
 * an empty log path returns false after telling the screen; failed or short reads and a failed
 * close go to runtimeStop instead.
 */
#include "run/ra_config.h"

#include <string>

#include "run/screen_lines.h"
#include "shared/failure_reason.h"
#include "shared/program_config.h"
#include "shared/screen_colours.h"
#include "shared/trim.h"

namespace kelto {
namespace {

// The length byte is taken as unsigned, so 200 stays 200 rather than turning negative. A byte of
// 12 at offset 995 yields the 12 bytes from 996. The result points into `record` and must not
// outlive it.
std::string_view lengthPrefixed(std::string_view record, size_t offset) {
  const size_t length = static_cast<uint8_t>(record[offset]);
  return record.substr(offset + 1, length);
}

// What to check when CONFIG.RA does not open: RA, and for a DOS path the
// variable that maps its drive.
std::string configRaRemedy(std::string_view path) {
  std::string remedy = "check RA";
  if (path.size() >= 2 && path[1] == ':') {
    char drive = path[0];
    // The variable's name carries a capital: a path starting "c:" gives "check RA and
    // KELTO_DRIVE_C".
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    remedy += std::string(" and KELTO_DRIVE_") + drive;
  }
  return remedy + " (Kelto only reads CONFIG.RA)";
}

// Both directories are joined to the name as they are, so each must already end in a separator.
ShortText findConfigPath(Files& files, const RunEnvironment& environment) {
  const ShortText local = ShortText(files.currentDirectory()) + "CONFIG.RA";
  FindState found;
  if (files.findFirst(local, 0, &found).ok()) return local;
  return environment.raDir + "CONFIG.RA";
}

}  // namespace

void decodeRaConfigRecord(std::string_view record, std::string_view nodeId, RaConfig& raConfig) {
  raConfig.logPath = substituteNode(lengthPrefixed(record, kRaConfigLogPathOffset), nodeId);
  const ShortText userIndexDir = lengthPrefixed(record, kRaConfigUserIndexDirOffset);
  // Trimmed before the cut, so leading blanks don't use up the width.
  raConfig.userIndexDir =
      ShortText(trimBlanksAndControls(userIndexDir)).cut(RaConfig::kUserIndexDirWidth);
}

bool readRaConfig(Platform& platform, ActivityLog& log, const RunEnvironment& environment,
                  RaConfig& raConfig) {
  Files& files = platform.files;
  Screen& screen = platform.screen;
  raConfig.configPath = findConfigPath(files, environment);

  // Read only: Kelto never writes CONFIG.RA, and a read-only one is the
  // BBS's own business.
  Result<FileHandle> handle = files.open(raConfig.configPath, kModeReadDenyNone);
  if (!handle.ok()) {
    const std::string error = "Error opening " + raConfig.configPath.str() + ": " +
                              configRaRemedy(raConfig.configPath.view());
    screen.setAttribute(kLightRed);
    // Ends the screen line the caller has begun, before the error starts its own.
    screen.writeLine("");
    screen.writeLine("!  " + error);
    log.logLine(error);
    showFailureReason(screen, log, failureReason(files, raConfig.configPath, handle.code()));
    screen.setAttribute(screen.startupAttribute());
    return false;
  }
  screen.writeLine(raConfig.configPath);

  std::string record(kRaConfigRecordSize, '\0');
  Result<uint32_t> got = files.read(*handle, record.data(), kRaConfigRecordSize);
  if (!got.ok()) runtimeStop(platform, got.code(), "reading CONFIG.RA", raConfig.configPath);
  // A short read still counts as ok; the rest of the buffer would be zeros and decode as empty
  // texts.
  if (*got != kRaConfigRecordSize) {
    runtimeStop(platform, errc::kReadPastEnd, "reading CONFIG.RA", raConfig.configPath);
  }
  decodeRaConfigRecord(record, environment.nodeId, raConfig);
  Status closed = files.close(*handle);
  if (!closed.ok()) runtimeStop(platform, closed.code(), "closing CONFIG.RA", raConfig.configPath);

  if (raConfig.logPath.empty()) {
    screen.setAttribute(kLightRed);
    screen.writeLine("!  No RA log file defined");
    screen.writeLine("!  Program requires a logfile");
    screen.setAttribute(kYellow);
    screen.writeLine("!  Kelto aborting......");
    screen.setAttribute(screen.startupAttribute());
    return false;
  }
  return true;
}

}  // namespace kelto

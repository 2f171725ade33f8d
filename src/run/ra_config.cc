/*
 * Finds CONFIG.RA, reads its first record whole and takes out the BBS log path and the user-index
 * directory. readRaConfig picks the path with findConfigPath, checks the size of the read and
 * hands the bytes to decodeRaConfigRecord. The node id must be known by then, as it goes into the
 * log path.
 */
#include "run/ra_config.h"

#include <string>

#include "run/program_config.h"
#include "run/screen_lines.h"
#include "shared/failure_reason.h"
#include "shared/trim.h"

namespace kelto {
namespace {

std::string_view lengthPrefixed(std::string_view record, size_t offset) {
  // The cast keeps a length above 127 from turning negative and then into a huge size_t. The
  // furthest field ends at 1410 + 1 + 255 = 1666, well inside the record. The result is a view
  // into the record, which must outlive it.
  const size_t length = static_cast<uint8_t>(record[offset]);
  return record.substr(offset + 1, length);
}

ShortText findConfigPath(Files& files, const RunEnvironment& environment) {
  const ShortText local = ShortText(files.currentDirectory()) + "CONFIG.RA";
  FindState found;
  if (files.findFirst(local, 0, &found).ok()) return local;
  // Not looked for here: when the file is missing, the open that follows fails and reports this
  // path.
  return environment.raDir + "CONFIG.RA";
}

}  // namespace

void decodeRaConfigRecord(std::string_view record, std::string_view nodeId, RaConfig& raConfig) {
  raConfig.logPath = substituteNode(lengthPrefixed(record, kRaConfigLogPathOffset), nodeId);
  const ShortText userIndexDir = lengthPrefixed(record, kRaConfigUserIndexDirOffset);
  // Trimmed first, so that leading blanks do not use up the width.
  raConfig.userIndexDir =
      ShortText(trimBlanksAndControls(userIndexDir)).cut(RaConfig::kUserIndexDirWidth);
}

bool readRaConfig(Platform& platform, ActivityLog& log, const RunEnvironment& environment,
                  RaConfig& raConfig) {
  Files& files = platform.files;
  Screen& screen = platform.screen;
  raConfig.configPath = findConfigPath(files, environment);

  Result<FileHandle> handle = files.open(raConfig.configPath, kModeReadWriteDenyNone);
  if (!handle.ok()) {
    screen.setAttribute(kAttrError);
    screen.writeLine("");
    screen.writeLine("!  Error opening " + raConfig.configPath + ", notify Author.");
    log.logLine("Error opening " + raConfig.configPath + "!");
    showFailureReason(screen, log, failureReason(files, raConfig.configPath, handle.code()));
    screen.setAttribute(screen.startupAttribute());
    return false;
  }
  screen.writeLine(raConfig.configPath);

  std::string record(kRaConfigRecordSize, '\0');
  Result<uint32_t> got = files.read(*handle, record.data(), kRaConfigRecordSize);
  if (!got.ok()) runtimeStop(platform, got.code(), "reading CONFIG.RA", raConfig.configPath);
  // A read that meets the end of the file can succeed with fewer bytes, so the count needs its own
  // test.
  if (*got != kRaConfigRecordSize) {
    runtimeStop(platform, errc::kReadPastEnd, "reading CONFIG.RA", raConfig.configPath);
  }
  decodeRaConfigRecord(record, environment.nodeId, raConfig);
  Status closed = files.close(*handle);
  if (!closed.ok()) runtimeStop(platform, closed.code(), "closing CONFIG.RA", raConfig.configPath);

  if (raConfig.logPath.empty()) {
    screen.setAttribute(kAttrError);
    screen.writeLine("!  No RA log file defined");
    screen.writeLine("!  Program requires a logfile");
    screen.setAttribute(kAttrWarning);
    screen.writeLine("!  Kelto aborting......");
    screen.setAttribute(screen.startupAttribute());
    return false;
  }
  return true;
}

}  // namespace kelto

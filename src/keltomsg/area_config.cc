/*
 * Works out a report's area from one configuration file: node id from the environment, settings
 * read, then the report target, with areaId assigned only after both reads succeed. Open and read
 * failures fill different strings, so the caller tells them apart by whether stopText is empty.
 */
#include "keltomsg/area_config.h"

#include "report/report_target.h"
#include "shared/program_config.h"
#include "shared/run_records.h"

namespace kelto {

bool areaFromConfig(Platform& platform, const std::string& path, std::string& areaId,
                    std::string& error, std::string& stopText) {
  // Checked before the conversion to ShortText, which holds at most 255 characters.
  if (path.size() > ShortText::kMaxLength) {
    error = "the path of the configuration is longer than 255 characters";
    return false;
  }
  RunOptions options;
  options.altConfigPath = ShortText(path);
  RunEnvironment environment;
  environment.nodeId = ShortText(platform.system.getEnv("TASK"));
  if (environment.nodeId.empty()) environment.nodeId = ShortText(platform.system.getEnv("NODE"));
  const ShortText configPath = programConfigPath(options, environment);
  const ProgramConfigRead found = readProgramConfig(platform.files, configPath, environment);
  if (!found.opened()) {
    // As Kelto shows it, its two error lines joined.
    error = configPath.str() + " not found, or corrupt...; Reason: " + found.openReason;
    return false;
  }
  if (!found.readError.ok()) {
    stopText = runtimeErrorText(platform.files, found.readError);
    return false;
  }
  areaId = reportTarget(options, environment, found.config).areaId.str();
  return true;
}

}  // namespace kelto

// The message base that a KELTO.CFG posts into, found as Kelto's own run
// finds it: the settings read (readProgramConfig), then the report's
// target (reportTarget).
#ifndef KELTO_KELTOMSG_AREA_CONFIG_H_
#define KELTO_KELTOMSG_AREA_CONFIG_H_

#include <string>

#include "platform/platform.h"

namespace kelto {

// The area id (H + board + directory, J + base path, F + directory) of the
// report that a run with the configuration `path` would post. Node numbers
// come from TASK or NODE, as in a run. False, with the reason in `error`,
// when the file cannot be opened ("<path> not found, or corrupt...; Reason:
// ..."); also false when a read inside it fails, `error` empty and
// `stopText` the run-time stop's text that Kelto would show.
bool areaFromConfig(Platform& platform, const std::string& path, std::string& areaId,
                    std::string& error, std::string& stopText);

}  // namespace kelto

#endif  // KELTO_KELTOMSG_AREA_CONFIG_H_

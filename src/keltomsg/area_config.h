// The message base that a KELTO.CFG posts into, found as Kelto's own run
// finds it: readProgramConfig, then the run driver's area id rule.
#ifndef KELTO_KELTOMSG_AREA_CONFIG_H_
#define KELTO_KELTOMSG_AREA_CONFIG_H_

#include <string>

#include "platform/platform.h"
#include "platform/text_output.h"

namespace kelto {

// The area id (H + board + directory, J + base path, F + directory) of the
// report that a run with the configuration `path` would post. Node numbers
// come from TASK or NODE, as in a run. False, with the reason in `error`,
// when the file cannot be opened; a read error inside it ends the program
// through exitKeltomsg with code 2, its text on `err`.
bool areaFromConfig(Platform& platform, TextOutput& out, TextOutput& err, const std::string& path,
                    std::string& areaId, std::string& error);

}  // namespace kelto

#endif  // KELTO_KELTOMSG_AREA_CONFIG_H_

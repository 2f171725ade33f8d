// What the start-up finds wrong or surprising in the settings, before the
// log is read: a value that does not parse, an echomail or netmail report
// without an origin address (refused), and a value or a template line that
// will not do what the sysop may think (warned).
#ifndef KELTO_RUN_SETTINGS_PROBLEMS_H_
#define KELTO_RUN_SETTINGS_PROBLEMS_H_

#include <string>
#include <vector>

#include "report/template_header.h"
#include "shared/run_records.h"

namespace kelto {

// The first value of BASETYPE or COPYCOLUMN that does not parse (then
// notifySettingProblem), named with
// the keyword and the value as written; empty when both parse. Empty values,
// and BOARD, are left to the checks of the report's store.
std::string settingValueProblem(const ProgramConfig& config);

// A NOTIFY line cut at the line limit, or a NOTIFYWAIT that is not 1 to
// 3600 seconds; empty when neither.
std::string notifySettingProblem(const ProgramConfig& config);

// For echomail and netmail: the refusal when neither FROMNODE nor a %D line
// of the template gives an origin address (zone, net and node not all 0).
// Empty for a local report, or when there is one.
std::string originProblem(const ProgramConfig& config, const TemplateHeader& header);

// An address that is not valid (FROMNODE, or TONODE of netmail), else
// originProblem; empty when the addresses are sound.
std::string addressesProblem(const ProgramConfig& config, const TemplateHeader& header);

// What start-up refuses: settingValueProblem, else addressesProblem.
std::string startupProblem(const ProgramConfig& config, const TemplateHeader& header);

// The warnings of start-up, in order: a SYSOP, MSGTO, SYSTEM or ORIGIN value
// that holds " ;" (a comment that will stand in the report), and each header
// command of the template that sends the report elsewhere than SYSOP/MSGTO
// or FROMNODE say.
std::vector<std::string> settingsWarnings(const ProgramConfig& config,
                                          const TemplateHeader& header);

}  // namespace kelto

#endif  // KELTO_RUN_SETTINGS_PROBLEMS_H_

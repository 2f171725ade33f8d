// The interactive help menu ("KELTO ?").
#ifndef KELTO_REPORT_HELP_SCREENS_H_
#define KELTO_REPORT_HELP_SCREENS_H_

#include "platform/platform.h"
#include "shared/run_records.h"

namespace kelto {

// Shows the menu and its pages until the sysop quits (or input ends).
void showHelpMenu(Platform& platform, const ProgramConfig& config);

}  // namespace kelto

#endif  // KELTO_REPORT_HELP_SCREENS_H_

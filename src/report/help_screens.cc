#include "report/help_screens.h"

namespace kelto {

void showHelpMenu(Platform&, const ProgramConfig&) {}

}  // namespace kelto

#include "report/language_file.h"

namespace kelto {

void compileLanguageFile(Platform&, ActivityLog&, const RunEnvironment&, const ShortText&) {}
void dumpLanguageFile(Platform&, ActivityLog&, const RunEnvironment&) {}

}  // namespace kelto

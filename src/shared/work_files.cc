#include "shared/work_files.h"

#include "platform/dos_path.h"
#include "shared/date_time.h"
#include "shared/file_finder.h"

namespace kelto {

bool isWorkFileName(std::string_view name) {
  return name.size() == kWorkFilePrefix.size() + 8 + kWorkFileSuffix.size() &&
         startsWithIgnoringCase(name, kWorkFilePrefix) &&
         endsWithIgnoringCase(name, kWorkFileSuffix);
}

std::vector<std::string> staleWorkFiles(Files& files, System& system, std::string_view directory) {
  std::vector<std::string> names;
  const UnixTime now = packedToUnix(currentPackedDateTime(system));
  FindState search;
  const std::string pattern = std::string(directory) + std::string(kWorkFilePrefix) + "*" +
                              std::string(kWorkFileSuffix);
  for (Status step = files.findFirst(pattern, FileFinder::kSearchAttributes, &search); step.ok();
       step = files.findNext(&search)) {
    const DirEntry& entry = *search.current();
    if (!isWorkFileName(entry.name)) continue;
    if (packedToUnix(entry.packedDateTime) + kStaleWorkFileSeconds > now) continue;
    names.push_back(entry.name);
  }
  return names;
}

}  // namespace kelto

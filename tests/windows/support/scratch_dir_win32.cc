// The constructor of ScratchDir (support/scratch_dir.h) on Windows: a fresh folder on the
// current drive, named from that drive's root without its letter and with
// "/" separators ("/work/build/kelto-test-12-1/"). Tests map DOS drives to
// it (C: to the scratch folder); a host path that began with a drive letter
// would be read as a DOS path on that drive, where on Linux a host path is
// always told apart by its leading "/".
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace kelto::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static unsigned serial = 0;
  // The temporary folder when it is on the current drive, else the current
  // folder itself.
  fs::path base = fs::temp_directory_path();
  if (base.root_name() != fs::current_path().root_name()) base = fs::current_path();
  for (unsigned tries = 0; tries < 1000; ++tries) {
    const fs::path made = base / ("kelto-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(++serial));
    std::error_code ec;
    if (fs::create_directory(made, ec)) {
      path_ = (made.root_directory() / made.relative_path()).generic_string() + "/";
      return;
    }
  }
  path_ = (base.root_directory() / base.relative_path()).generic_string() + "/";
}

}  // namespace kelto::testing

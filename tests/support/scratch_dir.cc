/*
 * Keeps a test's files under path_, which ends in a slash so that file() can simply append a
 * relative name; reading, writing and the other lookups go through file().
 */
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelto::testing {

namespace fs = std::filesystem;

#ifndef _WIN32
ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string templ = base + "/kelto-test-XXXXXX";
  // mkdtemp replaces the X's inside templ's own buffer, so made points into templ and is copied
  // before templ goes away.
  char* made = mkdtemp(templ.data());
  path_ = made ? std::string(made) + "/" : base + "/";
}
#endif

ScratchDir::~ScratchDir() {
  // With an error_code a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string ScratchDir::file(std::string_view relative) const {
  return path_ + std::string(relative);
}

void ScratchDir::write(std::string_view relative, std::string_view bytes) const {
  fs::path p = file(relative);
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(std::string_view relative) const {
  std::ifstream in(file(relative), std::ios::binary);
  std::ostringstream all;
  // A file that cannot be opened gives an empty string, just like an empty file; exists() tells
  // them apart.
  all << in.rdbuf();
  return all.str();
}

bool ScratchDir::exists(std::string_view relative) const {
  std::error_code ec;
  return fs::exists(file(relative), ec);
}

void ScratchDir::makeDirectory(std::string_view relative) const {
  std::error_code ec;
  fs::create_directories(file(relative), ec);
}

}  // namespace kelto::testing

// A fresh directory for one test, removed with everything in it afterwards.
#ifndef KELTO_TESTS_SUPPORT_SCRATCH_DIR_H_
#define KELTO_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <string>
#include <string_view>

namespace kelto::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Host path of the directory, ending in "/".
  const std::string& path() const { return path_; }
  // path() + relative.
  std::string file(std::string_view relative) const;

  // Writes `bytes` to path()/relative, creating parent directories.
  void write(std::string_view relative, std::string_view bytes) const;
  // The whole contents of path()/relative; empty when missing.
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  void makeDirectory(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace kelto::testing

#endif  // KELTO_TESTS_SUPPORT_SCRATCH_DIR_H_

// A scratch BBS tree with a configuration that runs to the end: KELTO.CFG,
// CONFIG.RA naming C:\RA\RA.LOG, and a log whose last line is the separator
// of a fresh BBS start (no call after it: a regular ending).
#ifndef KELTO_TESTS_E2E_RUN_TREE_H_
#define KELTO_TESTS_E2E_RUN_TREE_H_

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bbs_tree.h"
#include "support/scratch_dir.h"

namespace kelto::testing {

inline constexpr char kSeparatorLine[] = "----------  Tue 22 Dec 26, RemoteAccess 2.62";

class RunTree {
 public:
  RunTree() : tree_(scratch_.path(), KELTO_EXE) {
    tree_.writeProgramConfig({"; sample settings", "SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                              "MSGBASE=C:\\MSGBASE\\"});
    tree_.writeRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"});
    tree_.writeRaLog({kSeparatorLine});
  }

  fixtures::BbsTree& tree() { return tree_; }
  fixtures::RunOutcome run(const fixtures::RunSpec& spec = {}) { return tree_.run(spec); }

  // The program directory as the running program sees it (its real path).
  std::string programDir() const { return realPath(tree_.programDir()); }
  std::string raDir() const { return realPath(tree_.raDir()); }

  // The names in a host directory, sorted, without "." and "..".
  static std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    std::string result = resolved ? resolved : path;
    ::free(resolved);
    if (!result.empty() && result.back() != '/') result += '/';
    return result;
  }

 private:
  ScratchDir scratch_;
  fixtures::BbsTree tree_;
};

// The lines of a text, split at LF with any CR before it removed.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The event texts of an activity log, in order; an empty text stands for
// an empty line. Header lines are left out; every event line must have the
// stamped form ">  MM/DD/YY - H:MM am : text".
inline std::vector<std::string> logEvents(const std::string& log) {
  static const std::regex kStamp(R"(>  \d\d/\d\d/\d\d - \d{1,2}:\d\d [ap]m : (.*))");
  std::vector<std::string> events;
  for (const std::string& line : linesOf(log)) {
    if (line.rfind("Kelto Activity Log - Created: ", 0) == 0 || line == std::string(53, '-')) {
      continue;
    }
    std::smatch match;
    if (line.empty()) {
      events.push_back("");
    } else if (std::regex_match(line, match, kStamp)) {
      events.push_back(match[1]);
    } else {
      ADD_FAILURE() << "not a log line: " << line;
    }
  }
  return events;
}

inline bool hasLine(const std::string& screen, const std::string& line) {
  for (const std::string& each : linesOf(screen)) {
    if (each == line) return true;
  }
  return false;
}

}  // namespace kelto::testing

#endif  // KELTO_TESTS_E2E_RUN_TREE_H_

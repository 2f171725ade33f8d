// A scratch BBS tree with a configuration that runs to the end: KELTO.CFG,
// the template KELTO.MSG, an empty Hudson base in C:\MSGBASE\, CONFIG.RA
// naming C:\RA\RA.LOG, and a log that ends with a call's off-line line (a
// regular ending). A VIP call's report goes into board 1 of the base, and
// the checks of test mode pass.
#ifndef KELTO_TESTS_E2E_RUN_TREE_H_
#define KELTO_TESTS_E2E_RUN_TREE_H_

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bbs_tree.h"
#include "fixtures/hudson_base.h"
#include "fixtures/user_index.h"
#include "support/scratch_dir.h"

namespace kelto::testing {

// The contact notice that ends every run.
inline const std::vector<std::string> kContactNotice = {
    "Kelto 1.03 - post-call VIP reports for BBS sysops.",
    "Questions, reports of faults and mended versions are welcome through the",
    "issue tracker of the project this copy came from (see its README).",
    "Run it from the node's batch file after every call.",
    "Thank you for running Kelto!",
};

inline constexpr char kSeparatorLine[] = "----------  Tue 22 Dec 26, RemoteAccess 2.62";

class RunTree {
 public:
  RunTree() : tree_(scratch_.path(), KELTO_EXE) {
    tree_.writeProgramConfig({"; sample settings", "SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                              "MSGBASE=C:\\MSGBASE\\"});
    tree_.write("kelto/KELTO.MSG", fixtures::crlfLines({"Hello @S,", "@N has called."}));
    tree_.makeDirectory("MSGBASE");
    EXPECT_TRUE(fixtures::writeHudsonBase(tree_.root() + "MSGBASE/", {}));
    tree_.writeRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"});
    tree_.writeRaLog(kRegularEnding);
  }

  // The end of a call that needs no user index or control list: a caller
  // going off-line after the separator (no on-line line to check).
  inline static const std::vector<std::string> kRegularEnding = {kSeparatorLine,
                                                                 "+ 13:45:00  Jim Bob off-line"};

  fixtures::BbsTree& tree() { return tree_; }
  const fixtures::BbsTree& tree() const { return tree_; }
  fixtures::RunOutcome run(const fixtures::RunRequest& request = {}) { return tree_.run(request); }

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
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    std::string result = error ? path : resolved.generic_string();
    if (!result.empty() && result.back() != '/') result += '/';
    return result;
  }

 private:
  ScratchDir scratch_;
  fixtures::BbsTree tree_;
};

// A tree whose log ends with a VIP call: John Doe, who is in the user index
// and in VIP.CTL, comes on-line, downloads a file and goes off-line.
class VipTree : public RunTree {
 public:
  VipTree() {
    tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex({fixtures::userRecord("John Doe")}));
    tree().write("ra/VIP.CTL", fixtures::crlfLines({"John Doe"}));
    writeCall("13:38:48");
  }

  // The log's last call: `name` on-line at `time`.
  void writeCall(const std::string& time, const std::string& name = "John Doe") {
    tree().writeRaLog({kSeparatorLine, "> " + time + "  " + name + " on-line at 2400 baud",
                       ": 13:39:10  Download: FILE1.ZIP", "+ 13:45:00  " + name + " off-line"});
  }

  // The messages in the Hudson base at C:\MSGBASE\ (its header records).
  size_t hudsonMessages() const { return tree().read("MSGBASE/msghdr.bbs").size() / 187; }
  // The text of every message there, the blocks' characters run together.
  std::string hudsonText() const {
    const std::string blocks = tree().read("MSGBASE/msgtxt.bbs");
    std::string text;
    for (size_t at = 0; at + 256 <= blocks.size(); at += 256) {
      text += blocks.substr(at + 1, static_cast<uint8_t>(blocks[at]));
    }
    return text;
  }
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

// Shape checks: digits where the forms put digits.
inline bool digitsAt(std::string_view text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// One or two digits at `from`; moves `from` past them.
inline bool hourOrDayAt(std::string_view text, size_t& from) {
  if (!digitsAt(text, from, 1)) return false;
  from += digitsAt(text, from + 1, 1) ? 2 : 1;
  return true;
}

// "H:MM am" (or pm) at `from`; moves `from` past it.
inline bool timeAt(std::string_view text, size_t& from) {
  if (!hourOrDayAt(text, from)) return false;
  if (text.substr(from, 1) != ":" || !digitsAt(text, from + 1, 2)) return false;
  from += 3;
  if (text.substr(from, 3) != " am" && text.substr(from, 3) != " pm") return false;
  from += 3;
  return true;
}

// ">  MM/DD/YY - H:MM am : text": true with the text in *event.
inline bool stampedLine(std::string_view line, std::string* event) {
  if (line.substr(0, 3) != ">  " || !digitsAt(line, 3, 2) || line.substr(5, 1) != "/" ||
      !digitsAt(line, 6, 2) || line.substr(8, 1) != "/" || !digitsAt(line, 9, 2) ||
      line.substr(11, 3) != " - ") {
    return false;
  }
  size_t at = 14;
  if (!timeAt(line, at) || line.substr(at, 3) != " : ") return false;
  *event = std::string(line.substr(at + 3));
  return true;
}

// "Kelto Activity Log - Created: October 7 1995".
inline bool createdHeader(std::string_view line) {
  constexpr std::string_view kPrefix = "Kelto Activity Log - Created: ";
  if (line.substr(0, kPrefix.size()) != kPrefix) return false;
  line.remove_prefix(kPrefix.size());
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  for (std::string_view month : kMonths) {
    if (line.substr(0, month.size() + 1) != std::string(month) + " ") continue;
    size_t at = month.size() + 1;
    if (!hourOrDayAt(line, at) || line.substr(at, 1) != " " || !digitsAt(line, at + 1, 4)) {
      return false;
    }
    return at + 5 == line.size();
  }
  return false;
}

// The event texts of an activity log, in order; an empty text stands for
// an empty line. Header lines are left out; every event line must have the
// stamped form ">  MM/DD/YY - H:MM am : text".
inline std::vector<std::string> logEvents(const std::string& log) {
  std::vector<std::string> events;
  for (const std::string& line : linesOf(log)) {
    if (createdHeader(line) || line == std::string(53, '-')) continue;
    std::string event;
    if (line.empty()) {
      events.push_back("");
    } else if (stampedLine(line, &event)) {
      events.push_back(event);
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

// Runs keltomsg in-process over real files in a scratch directory, with
// outputs that keep what was written.
//
//   KeltomsgHarness h;
//   fixtures::writeHudsonBase(h.dir("mb"), {...});
//   KeltomsgRun run = h.run({"list", "H001" + h.dir("mb")});
//   EXPECT_EQ(run.code, 0);
#ifndef KELTO_TESTS_KELTOMSG_KELTOMSG_HARNESS_H_
#define KELTO_TESTS_KELTOMSG_KELTOMSG_HARNESS_H_

#include <sstream>
#include <string>
#include <vector>

#include "keltomsg/keltomsg.h"
#include "platform/testing/recording_output.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {

struct KeltomsgRun {
  int code = -1;
  std::string out;
  std::string err;

  // Standard output line by line.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

struct KeltomsgHarness {
  TestPlatform test;
  ScratchDir scratch;
  int columns = 0;    // the terminal's width; 0: output to no terminal
  bool utf8 = false;  // the locale

  // scratch/<name>/, made when missing.
  std::string dir(const std::string& name) {
    scratch.makeDirectory(name);
    return scratch.path() + name + "/";
  }

  KeltomsgRun run(const std::vector<std::string>& words) {
    RecordingOutput out, err;
    out.columns = columns;
    out.utf8 = err.utf8 = utf8;
    KeltomsgRun result;
    result.code = runKeltomsg(test.platform, out, err, words);
    result.out = out.text;
    result.err = err.text;
    return result;
  }
};

}  // namespace kelto::testing

#endif  // KELTO_TESTS_KELTOMSG_KELTOMSG_HARNESS_H_

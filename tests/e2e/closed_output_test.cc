// A batch file that starts the program with its standard output or input
// closed: the screen text must go nowhere, never into a file the run opens.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/ra_config.h"

namespace kelto::testing {
namespace {

TEST(ClosedOutput, ScreenTextNeverLandsInTheFilesOfTheRun) {
  for (const char* redirect : {">&-", "<&- >&- 2>&-"}) {
    RunTree bbs;
    const std::string before = bbs.tree().read("ra/CONFIG.RA");
    const std::string command = "cd '" + bbs.tree().root() + "' && RA='" + bbs.tree().raDir() +
                                "' KELTO_DRIVE_C='" + bbs.tree().root() + "' ./kelto/kelto " +
                                redirect;
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << redirect;
    EXPECT_EQ(bbs.tree().read("ra/CONFIG.RA"), before) << redirect;
    EXPECT_EQ(bbs.tree().activityLog().find("Kelto 1.03"), std::string::npos) << redirect;
    EXPECT_NE(bbs.tree().activityLog().find("Log Scanned"), std::string::npos) << redirect;
  }
}

}  // namespace
}  // namespace kelto::testing

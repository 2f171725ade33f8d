/*
 * Runs real shell commands through PosixSystem and checks what reaches the command and what comes
 * back. Each request carries a command line, a working directory and, where needed, input,
 * environment or a time limit; the commands leave files in a scratch directory, which the tests
 * read afterwards. The last test covers the defaults that System gives when a derived class does
 * not provide these services.
 */
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix_system.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

// Leaves input, environment and time limit at their defaults, so a test sets only what it is
// about.
CommandRequest request(const std::string& commandLine, const std::string& directory) {
  CommandRequest r;
  r.commandLine = commandLine;
  r.workingDir = directory;
  return r;
}

TEST(PosixCommandTest, InputEnvironmentAndDirectoryReachTheCommandAsData) {
  testing::ScratchDir scratch;
  PosixSystem system;
  CommandRequest r =
      request("cat > got.txt; printf '%s' \"$KELTO_X\" > env.txt; pwd > dir.txt", scratch.path());
  // A value with shell syntax in it stays one value.
  r.environment = {{"KELTO_X", "\"; touch PWNED #"}};
  r.input = "line one\nline two\n";
  const CommandResult result = system.runCommand(r);
  EXPECT_TRUE(result.succeeded()) << result.firstErrorLine;
  EXPECT_EQ(scratch.read("got.txt"), r.input);
  EXPECT_EQ(scratch.read("env.txt"), "\"; touch PWNED #");
  EXPECT_FALSE(scratch.exists("PWNED"));
  char real[4096];
  // The scratch path may itself lead through a symbolic link, so it is resolved before it is
  // compared with what the command found as its directory.
  ASSERT_NE(realpath(scratch.path().c_str(), real), nullptr);
  EXPECT_EQ(scratch.read("dir.txt"), std::string(real) + "\n");
}

TEST(PosixCommandTest, FailuresTellTheirStatusSignalAndFirstErrorLine) {
  testing::ScratchDir scratch;
  PosixSystem system;
  CommandResult result =
      system.runCommand(request("echo first >&2; echo second >&2; exit 3", scratch.path()));
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.firstErrorLine, "first");

  // The shell expands $$ to its own process number, so it is the command itself that dies by the
  // signal.
  result = system.runCommand(request("kill -9 $$", scratch.path()));
  EXPECT_EQ(result.signal, 9);
  EXPECT_FALSE(result.succeeded());

  result = system.runCommand(request("no-such-program-here", scratch.path()));
  // A shell reports 127 for a command it cannot find. The command did start here, unlike a failure
  // to run the shell.
  EXPECT_EQ(result.exitStatus, 127);
  EXPECT_NE(result.firstErrorLine.find("no-such-program-here"), std::string::npos);

  result = system.runCommand(request("true", scratch.path() + "nowhere/"));
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.firstErrorLine, "cannot enter the program directory");
}

TEST(PosixCommandTest, TimeLimitEndsTheWholeGroupEvenWhenTermIsIgnored) {
  testing::ScratchDir scratch;
  PosixSystem system;
  // The shell and its background child both ignore TERM, so only SIGKILL can end them. The child
  // would make "late" after two seconds, well past the limit of 300 ms.
  CommandRequest r =
      request("trap '' TERM; (trap '' TERM; sleep 2; touch late) & sleep 30", scratch.path());
  r.timeLimitMs = 300;
  const CommandResult result = system.runCommand(r);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.signal, SIGKILL);
  // The background child of the group was ended too: it never writes.
  sleep(3);
  EXPECT_FALSE(scratch.exists("late"));
}

TEST(PosixCommandTest, ACommandThatDoesNotReadItsInputNeverHoldsTheCallerUp) {
  testing::ScratchDir scratch;
  PosixSystem system;
  CommandRequest r = request("exit 0", scratch.path());
  r.input = std::string(4 << 20, 'x');  // far more than a pipe holds
  EXPECT_TRUE(system.runCommand(r).succeeded());
  // This command stays alive without reading, so the pipe fills and remains full. The time limit
  // has to work while input is still waiting to be written.
  r = request("sleep 30", scratch.path());
  r.input = std::string(4 << 20, 'x');
  r.timeLimitMs = 300;
  EXPECT_TRUE(system.runCommand(r).timedOut);
}

TEST(PosixCommandTest, FindProgramAsTheShellWould) {
  PosixSystem system;
  EXPECT_EQ(system.findProgram("/bin/sh"), "/bin/sh");
  EXPECT_FALSE(system.findProgram("sh").empty());
  EXPECT_EQ(system.findProgram("/etc/passwd"), "");  // not executable
  EXPECT_EQ(system.findProgram("no-such-program-here"), "");
  EXPECT_EQ(system.findProgram(""), "");
}

TEST(PosixCommandTest, TheBaseSystemRunsNoCommand) {
  // Overrides just these five methods, so runCommand and utcOffsetMinutes below are the ones of
  // System itself.
  struct Bare : System {
    std::string getEnv(std::string_view) override { return {}; }
    std::string programPath() override { return {}; }
    ClockReading now() override { return {}; }
    void sleepMs(uint32_t) override {}
    [[noreturn]] void exitProcess(int) override { std::abort(); }
  } bare;
  const CommandResult result = bare.runCommand(CommandRequest{});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.firstErrorLine, "cannot be run here");
  EXPECT_EQ(bare.utcOffsetMinutes(ClockReading{}), 0);
}

}  // namespace
}  // namespace kelto

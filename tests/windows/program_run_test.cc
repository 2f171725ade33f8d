// How a BBS tree starts a program on Windows (fixtures/program_run_win32.cc):
// the test binary started again as a child routine that prompts, reads a
// line and answers on both outputs, writes apart, or hangs past its limit.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/bbs_tree.h"
#include "platform/win32/win32_system.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

void writeOut(DWORD stream, const std::string& text) {
  DWORD wrote = 0;
  WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

// Prompts, then gives the line it reads on standard error; the exit code
// is the line's length, or 99 when the input was there before the prompt.
KELTO_CHILD(prompt_then_echo) {
  Sleep(200);
  DWORD waiting = 0;
  if (PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &waiting, nullptr) &&
      waiting > 0) {
    return 99;
  }
  writeOut(STD_OUTPUT_HANDLE, "Name: ");
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1 && c != '\n') {
    line += c;
  }
  writeOut(STD_ERROR_HANDLE, "read " + line);
  return static_cast<int>(line.size());
}

// Each argument written to standard output in a write of its own.
KELTO_CHILD(write_apart) {
  for (const std::string& piece : args) writeOut(STD_OUTPUT_HANDLE, piece);
  return 0;
}

KELTO_CHILD(hang) {
  Sleep(60000);
  return 0;
}

fixtures::RunOutcome runChild(const fixtures::BbsTree& tree, const std::string& name,
                              fixtures::RunRequest request) {
  request.program = Win32System().programPath();
  request.args.insert(request.args.begin(), {kChildFlag, name});
  return tree.run(request);
}

TEST(ProgramRun, InputWaitsForItsPromptAndBothOutputsComeBack) {
  ScratchDir scratch;
  const fixtures::BbsTree tree(scratch.path(), KELTO_EXE);
  const fixtures::RunOutcome outcome =
      runChild(tree, "prompt_then_echo", {.input = "Jane Roe\n", .inputAfter = "Name: "});
  EXPECT_EQ(outcome.exitCode, 8);
  EXPECT_EQ(outcome.screen, "Name: ");
  EXPECT_EQ(outcome.errors, "read Jane Roe");
}

TEST(ProgramRun, EachWriteOfTheScreenArrivesApart) {
  ScratchDir scratch;
  const fixtures::BbsTree tree(scratch.path(), KELTO_EXE);
  const std::vector<std::string> pieces = {"one\r\n", "two ", "three\r\n"};
  const fixtures::RunOutcome outcome =
      runChild(tree, "write_apart", {.args = pieces, .countScreenWrites = true});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.screenWrites, pieces);
  EXPECT_EQ(outcome.screen, "one\r\ntwo three\r\n");
}

TEST(ProgramRun, AProgramPastItsTimeLimitIsEndedAsByAnAlarm) {
  ScratchDir scratch;
  const fixtures::BbsTree tree(scratch.path(), KELTO_EXE);
  const fixtures::RunOutcome outcome = runChild(tree, "hang", {.timeoutSeconds = 1});
  EXPECT_EQ(outcome.exitCode, 128 + 14);
}

}  // namespace
}  // namespace kelto::testing

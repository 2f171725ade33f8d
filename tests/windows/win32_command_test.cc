// Commands run through cmd.exe: what reaches them, how their end is told,
// their time limit over everything they start, and the program lookup of
// the configuration check. The commands are this test binary started again
// (support/child_process.h), so they do the same under wine as on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::ScratchDir;

void writeFile(const std::wstring& name, const std::string& bytes) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Writes its standard input to got.txt, KELTO_X to env.txt and its
// current directory to dir.txt.
KELTO_CHILD(record) {
  std::string input;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    input.append(buffer, got);
  }
  writeFile(L"got.txt", input);
  wchar_t value[512];
  const DWORD length = GetEnvironmentVariableW(L"KELTO_X", value, 512);
  writeFile(L"env.txt", utf8FromWide(std::wstring_view(value, length < 512 ? length : 0)));
  wchar_t directory[MAX_PATH];
  const DWORD dirLength = GetCurrentDirectoryW(MAX_PATH, directory);
  writeFile(L"dir.txt", utf8FromWide(std::wstring_view(directory, dirLength)));
  return 0;
}

// Writes "late" two seconds after it starts.
KELTO_CHILD(late) {
  Sleep(2000);
  writeFile(L"late", "late");
  return 0;
}

// Starts `late` (which inherits its standard handles), then waits 30
// seconds when asked to, else ends at once.
KELTO_CHILD(startLate) {
  if (testing::spawnChild("late") < 0) return 1;
  if (!args.empty() && args[0] == "wait") Sleep(30000);
  return 0;
}

std::string self() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return utf8FromWide(std::wstring_view(path, length));
}

// The command line that runs child `name` of this binary.
std::string child(const std::string& name, const std::string& argument = "") {
  std::string line = "\"";
  line.append(self()).append("\" ").append(testing::kChildFlag).append(" ").append(name);
  if (!argument.empty()) line.append(" ").append(argument);
  return line;
}

CommandRequest request(const std::string& commandLine, const ScratchDir& scratch) {
  CommandRequest r;
  r.commandLine = commandLine;
  r.workingDir = scratch.path();
  return r;
}

// A scratch path as Windows writes it: absolute, with "\\", without a
// separator at the end.
std::string windowsForm(const std::string& path) {
  const std::wstring wide = wideFromBytes(path);
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return utf8FromWide(full);
}

TEST(Win32CommandTest, InputEnvironmentAndDirectoryReachTheCommandAsData) {
  ScratchDir scratch;
  Win32System system;
  // A variable of the same name in another case is replaced, not doubled.
  SetEnvironmentVariableW(L"kelto_x", L"stale");
  CommandRequest r = request(child("record"), scratch);
  // A value with cmd.exe syntax in it stays one value, and UTF-8 stays
  // its characters.
  const std::string hostile = "J\xC3\xBCrgen \"& echo PWNED> pwned.txt & rem %PATH%";
  r.environment = {{"KELTO_X", hostile}};
  r.input = "line one\nline two\n";
  const CommandResult result = system.runCommand(r);
  SetEnvironmentVariableW(L"kelto_x", nullptr);
  EXPECT_TRUE(result.succeeded()) << result.exitStatus << ": " << result.firstErrorLine;
  EXPECT_EQ(scratch.read("got.txt"), r.input);
  EXPECT_EQ(scratch.read("env.txt"), hostile);
  EXPECT_FALSE(scratch.exists("pwned.txt"));
  EXPECT_EQ(CompareStringOrdinal(wideFromBytes(scratch.read("dir.txt")).c_str(), -1,
                                 wideFromBytes(windowsForm(scratch.path())).c_str(), -1, TRUE),
            CSTR_EQUAL)
      << scratch.read("dir.txt");
}

TEST(Win32CommandTest, FailuresTellTheirStatusAndFirstErrorLine) {
  ScratchDir scratch;
  Win32System system;
  CommandResult result =
      system.runCommand(request("echo first>&2& echo second>&2& exit 3", scratch));
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.firstErrorLine, "first");

  result = system.runCommand(request("no-such-program-here", scratch));
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.succeeded());
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_FALSE(result.firstErrorLine.empty());

  CommandRequest nowhere = request("exit 0", scratch);
  nowhere.workingDir += "nowhere/";
  result = system.runCommand(nowhere);
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.firstErrorLine, "cannot enter the program directory");
}

TEST(Win32CommandTest, TimeLimitEndsEverythingTheCommandStarted) {
  ScratchDir scratch;
  Win32System system;
  CommandRequest r = request(child("startLate", "wait"), scratch);
  r.timeLimitMs = 300;
  const CommandResult result = system.runCommand(r);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.succeeded());
  EXPECT_EQ(result.signal, 0);
  // The child it started was ended too: it never writes.
  Sleep(3000);
  EXPECT_FALSE(scratch.exists("late"));
}

TEST(Win32CommandTest, ACommandThatDoesNotReadItsInputNeverHoldsTheCallerUp) {
  ScratchDir scratch;
  Win32System system;
  CommandRequest r = request("exit 0", scratch);
  r.input = std::string(4 << 20, 'x');  // far more than a pipe holds
  EXPECT_TRUE(system.runCommand(r).succeeded());

  r = request(child("startLate", "wait"), scratch);
  r.input = std::string(4 << 20, 'x');
  r.timeLimitMs = 300;
  EXPECT_TRUE(system.runCommand(r).timedOut);

  // A command that ends while something it started still holds its input
  // and standard error is done when it ends; what it started goes on.
  r = request(child("startLate"), scratch);
  r.input = std::string(4 << 20, 'x');
  const CommandResult result = system.runCommand(r);
  EXPECT_TRUE(result.succeeded()) << result.exitStatus << ": " << result.firstErrorLine;
  EXPECT_FALSE(scratch.exists("late"));
  for (int tries = 0; tries < 100 && !scratch.exists("late"); ++tries) Sleep(100);
  EXPECT_TRUE(scratch.exists("late"));
}

TEST(Win32CommandTest, FindProgramAsCmdWould) {
  ScratchDir scratch;
  scratch.write("notify.bat", "@exit 0\r\n");
  scratch.write("notes.txt", "x");
  scratch.makeDirectory("tools.exe");
  Win32System system;
  auto endsWith = [](std::string text, std::string tail) {
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      return s;
    };
    text = lower(text);
    tail = lower(tail);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  const std::string dir = windowsForm(scratch.path());
  const struct {
    std::string name;
    std::string foundAs;  // the end of the path found; empty: none
  } cases[] = {
      {"cmd", "\\cmd.exe"},      // on PATH, PATHEXT added
      {"CMD.EXE", "\\cmd.exe"},  // any case
      {"echo", "cmd.exe"},       // run by the shell itself
      {dir + "\\notify", "\\notify.bat"},
      {dir + "/notify.BAT", "\\notify.bat"},
      {dir + "\\notes.txt", ""},  // not a program
      {dir + "\\tools.exe", ""},  // a directory
      {dir + "\\gone.exe", ""},
      {"no-such-program-here", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string found = system.findProgram(c.name);
    if (c.foundAs.empty()) {
      EXPECT_EQ(found, "") << c.name;
    } else {
      EXPECT_TRUE(endsWith(found, c.foundAs)) << c.name << " -> " << found;
    }
  }
}

}  // namespace
}  // namespace kelto

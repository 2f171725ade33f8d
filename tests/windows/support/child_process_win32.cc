// The other node of cross-process tests (support/child_process.h) on
// Windows: the test binary started again with CreateProcessW, its process
// handle kept under its id until waitChild.
#include <io.h>
#include <windows.h>

#include <map>
#include <string>

#include "fixtures/win32_command_line.h"
#include "support/child_process.h"

namespace kelto::testing {
namespace {

// Children started and not yet waited for, keyed by process id. spawnChildWithStdio adds the
// handle it got from CreateProcessW; waitChild takes it out, waits on it and closes it, so an id
// can be waited for once. An open process handle also keeps Windows from giving the id to another
// process.
std::map<pid_t, HANDLE>& running() {
  static std::map<pid_t, HANDLE> processes;
  return processes;
}

// A negative fd stands for this process's own standard handle. Otherwise the handle still belongs
// to the fd, so nobody here closes it.
HANDLE osHandle(int fd, DWORD standard) {
  if (fd < 0) return GetStdHandle(standard);
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

pid_t spawnChild(const std::string& name, const std::vector<std::string>& args) {
  return spawnChildWithStdio(name, args, -1, -1);
}

pid_t spawnChildWithStdio(const std::string& name, const std::vector<std::string>& args, int inFd,
                          int outFd) {
  wchar_t self[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (length == 0) return -1;
  std::wstring command = L"\"" + std::wstring(self, length) + L"\" " +
                         fixtures::quotedArgument(kChildFlag) + L" " +
                         fixtures::quotedArgument(name);
  for (const std::string& argument : args) command += L" " + fixtures::quotedArgument(argument);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = osHandle(inFd, STD_INPUT_HANDLE);
  startup.hStdOutput = osHandle(outFd, STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Passing TRUE to CreateProcessW hands down only handles marked inheritable, so the child's
  // input and output are marked first.
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput}) {
    if (h && h != INVALID_HANDLE_VALUE)
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line, hence the writable buffer.
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  const pid_t id = static_cast<pid_t>(process.dwProcessId);
  running()[id] = process.hProcess;
  return id;
}

// An unknown id, or one already waited for, gives -1 at once; otherwise this blocks without limit
// until the child ends.
int waitChild(pid_t pid) {
  auto it = running().find(pid);
  if (it == running().end()) return -1;
  HANDLE process = it->second;
  running().erase(it);
  DWORD code = static_cast<DWORD>(-1);
  WaitForSingleObject(process, INFINITE);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

}  // namespace kelto::testing

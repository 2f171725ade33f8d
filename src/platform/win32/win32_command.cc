// Running a command line with cmd.exe on Windows (Win32System::runCommand,
// Win32System::findProgram).
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"

namespace kelto {
namespace {

constexpr size_t kErrorKeptBytes = 4096;
constexpr DWORD kPipeBytes = 64 * 1024;
// How long an ended command's tree is given to go, and how long what it
// wrote last to its standard error is waited for.
constexpr DWORD kEndWaitMs = 5000;
constexpr DWORD kLastErrorsWaitMs = 50;

bool sameText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The name of an environment entry: "=C:=C:\RA" (a drive's current
// directory) names "=C:".
std::wstring_view nameOf(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

// The process's environment with the request's variables set over it, as
// the block CreateProcessW takes: names compared and sorted without regard
// to case, as Windows keeps them.
std::wstring environmentBlock(const CommandRequest& request) {
  std::vector<std::pair<std::wstring, std::wstring>> set;
  for (const auto& [key, value] : request.environment) {
    set.emplace_back(wideFromBytes(key), wideFromBytes(value));
  }
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& pair) {
        return sameText(pair.first, nameOf(text));
      });
      if (!replaced) entries.emplace_back(text);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [key, value] : set) entries.push_back(key + L"=" + value);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     const std::wstring_view x = nameOf(a), y = nameOf(b);
                     return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                                 static_cast<int>(y.size()),
                                                 TRUE) == CSTR_LESS_THAN;
                   });
  std::wstring out;
  for (const std::wstring& entry : entries) {
    out += entry;
    out += L'\0';
  }
  if (entries.empty()) out += L'\0';
  out += L'\0';
  return out;
}

// The shell: ComSpec, else cmd.exe in the system directory (never one
// found in the working directory or on PATH).
std::wstring shellPath() {
  wchar_t buffer[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"ComSpec", buffer, MAX_PATH);
  if (length > 0 && length < MAX_PATH) return std::wstring(buffer, length);
  length = GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
  return std::wstring(buffer, length) + L"\\cmd.exe";
}

std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string systemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0,
                                      nullptr);
  std::string message = length > 0 ? firstLine(utf8FromWide(std::wstring_view(text, length)))
                                   : "system error " + std::to_string(error);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
  return message;
}

// This program's end of a pipe to the command, moved through without ever
// waiting on it (overlapped transfers), so that a command that does not
// read its input or fills its standard error holds nothing up.
class PipeEnd {
 public:
  enum class Step { kUnderWay, kMoved, kEnded };

  PipeEnd() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~PipeEnd() {
    close();
    if (event_) CloseHandle(event_);
  }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;

  // Makes the pipe: `toCommand` for its standard input, else for its
  // standard error. *theirs is the command's end, inheritable. 0 or the
  // Win32 error.
  DWORD make(bool toCommand, HANDLE* theirs) {
    static LONG serial = 0;
    const std::wstring name =
        L"\\\\.\\pipe\\kelto-command-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(InterlockedIncrement(&serial)) + L"-" + std::to_wstring(GetTickCount64());
    if (!event_) return GetLastError();
    pipe_ = CreateNamedPipeW(name.c_str(),
                             (toCommand ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                                 FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                 PIPE_REJECT_REMOTE_CLIENTS,
                             1, kPipeBytes, kPipeBytes, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) return GetLastError();
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    *theirs = CreateFileW(name.c_str(),
                          toCommand ? GENERIC_READ | FILE_WRITE_ATTRIBUTES
                                    : GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                          0, &inherited, OPEN_EXISTING, 0, nullptr);
    if (*theirs == INVALID_HANDLE_VALUE) return GetLastError();
    return ERROR_SUCCESS;
  }

  bool isOpen() const { return pipe_ != INVALID_HANDLE_VALUE; }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_; }
  const char* received() const { return buffer_; }

  // Starts a write of `count` bytes of `data`, or (without data) a read;
  // false when the pipe has ended.
  bool start(const char* data, DWORD count) {
    transfer_ = {};
    transfer_.hEvent = event_;
    const BOOL done = data ? WriteFile(pipe_, data, count, nullptr, &transfer_)
                           : ReadFile(pipe_, buffer_, sizeof buffer_, nullptr, &transfer_);
    if (!done && GetLastError() != ERROR_IO_PENDING) return false;
    pending_ = true;
    return true;
  }

  // Whether the transfer under way has ended, and how many bytes it moved.
  Step finished(DWORD* moved) {
    *moved = 0;
    if (!GetOverlappedResult(pipe_, &transfer_, moved, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return Step::kUnderWay;
      pending_ = false;
      return Step::kEnded;
    }
    pending_ = false;
    return Step::kMoved;
  }

  // Gives up the transfer under way, if any, and closes the pipe.
  void close() {
    if (!isOpen()) return;
    if (pending_) {
      CancelIoEx(pipe_, &transfer_);
      DWORD moved = 0;
      GetOverlappedResult(pipe_, &transfer_, &moved, TRUE);
      pending_ = false;
    }
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE event_;
  OVERLAPPED transfer_ = {};
  bool pending_ = false;
  char buffer_[1024];
};

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* put() {
    reset();
    return &handle_;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// A job for the command: everything it starts belongs to it, so the whole
// tree can be ended at once. A process that crashes ends at once rather
// than waiting at an error dialog nobody sees.
HANDLE makeJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::wstring> splitList(const std::wstring& text) {
  std::vector<std::wstring> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L';', start);
    std::wstring item = text.substr(start, end == std::wstring::npos ? end : end - start);
    item.erase(std::remove(item.begin(), item.end(), L'"'), item.end());
    if (!item.empty()) items.push_back(item);
    if (end == std::wstring::npos) return items;
    start = end + 1;
  }
}

std::wstring environmentValue(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
  value.resize(length < needed ? length : 0);
  return value;
}

std::wstring fullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

// The commands cmd.exe runs itself, with no program file of their own.
bool isShellCommand(std::wstring_view name) {
  static const wchar_t* const kCommands[] = {
      L"assoc", L"break",  L"call",     L"cd",    L"chdir",    L"cls",    L"color", L"copy",
      L"date",  L"del",    L"dir",      L"echo",  L"endlocal", L"erase",  L"exit",  L"for",
      L"ftype", L"goto",   L"if",       L"md",    L"mkdir",    L"mklink", L"move",  L"path",
      L"pause", L"popd",   L"prompt",   L"pushd", L"rd",       L"rem",    L"ren",   L"rename",
      L"rmdir", L"set",    L"setlocal", L"shift", L"start",    L"time",   L"title", L"type",
      L"ver",   L"verify", L"vol"};
  for (const wchar_t* command : kCommands) {
    if (sameText(name, command)) return true;
  }
  return false;
}

}  // namespace

CommandResult Win32System::runCommand(const CommandRequest& request) {
  CommandResult result;
  const std::wstring directory = wideFromBytes(request.workingDir);
  if (!directory.empty() && !isDirectory(directory)) {
    result.firstErrorLine = "cannot enter the program directory";
    return result;
  }
  PipeEnd in, err;
  OwnedHandle inTheirs, errTheirs;
  for (auto [pipe, theirs, toCommand] :
       {std::tuple{&in, &inTheirs, true}, std::tuple{&err, &errTheirs, false}}) {
    const DWORD failed = pipe->make(toCommand, theirs->put());
    if (failed != ERROR_SUCCESS) {
      result.firstErrorLine = systemMessage(failed);
      return result;
    }
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  OwnedHandle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              OPEN_EXISTING, 0, nullptr));

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inTheirs.get();
  startup.hStdOutput = nul.get();
  startup.hStdError = errTheirs.get();
  // /d: no AutoRun commands of the user's; /s /c "...": the line between
  // the outer quotes is run exactly as it is.
  const std::wstring shell = shellPath();
  std::wstring commandLine = L"\"" + shell + L"\" /d /s /c \"" +
                             wideFromBytes(request.commandLine) + L"\"";
  std::wstring environment = environmentBlock(request);
  OwnedHandle job(makeJob());
  PROCESS_INFORMATION process = {};
  // Suspended until it is in the job, so that nothing it starts escapes;
  // on a hidden console of its own, so that it opens no window and the
  // sysop's Ctrl-C is Kelto's alone.
  if (!CreateProcessW(shell.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                      environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup,
                      &process)) {
    const DWORD failed = GetLastError();
    result.firstErrorLine = failed == ERROR_FILE_NOT_FOUND || failed == ERROR_PATH_NOT_FOUND
                                ? utf8FromWide(shell) + " cannot be run"
                                : systemMessage(failed);
    return result;
  }
  // Where the job cannot take it (a job around Kelto that forbids it on an
  // old Windows), the time limit ends the shell alone.
  const bool inJob = job.get() && AssignProcessToJobObject(job.get(), process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  OwnedHandle child(process.hProcess);
  // Only the command holds its ends now: when it is gone, the pipes end.
  inTheirs.reset();
  errTheirs.reset();
  nul.reset();
  result.started = true;

  // One transfer at a time on each pipe, each step taken when its event
  // says it has ended.
  size_t fed = 0;
  std::string errors;
  auto feed = [&] {
    if (!in.isOpen()) return;
    DWORD moved = 0;
    if (in.pending()) {
      const PipeEnd::Step step = in.finished(&moved);
      if (step == PipeEnd::Step::kUnderWay) return;
      if (step == PipeEnd::Step::kEnded) return in.close();  // the command stopped reading
      fed += moved;
    }
    if (fed == request.input.size()) return in.close();  // then its input ends
    const size_t rest = request.input.size() - fed;
    if (!in.start(request.input.data() + fed,
                  static_cast<DWORD>(std::min<size_t>(rest, kPipeBytes)))) {
      in.close();
    }
  };
  auto collect = [&] {
    if (!err.isOpen()) return;
    DWORD moved = 0;
    if (err.pending()) {
      const PipeEnd::Step step = err.finished(&moved);
      if (step == PipeEnd::Step::kUnderWay) return;
      if (step == PipeEnd::Step::kEnded) return err.close();
      errors.append(err.received(),
                    std::min<size_t>(moved,
                                     kErrorKeptBytes - std::min(kErrorKeptBytes, errors.size())));
    }
    if (!err.start(nullptr, 0)) err.close();
  };

  const ULONGLONG deadline = GetTickCount64() + request.timeLimitMs;
  bool exited = false;
  for (;;) {
    feed();
    collect();
    if (WaitForSingleObject(child.get(), 0) == WAIT_OBJECT_0) {
      exited = true;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    HANDLE waits[3];
    DWORD count = 0;
    waits[count++] = child.get();
    if (in.pending()) waits[count++] = in.event();
    if (err.pending()) waits[count++] = err.event();
    WaitForMultipleObjects(count, waits, FALSE,
                           static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 60000)));
  }
  if (exited) {
    DWORD code = 0;
    if (GetExitCodeProcess(child.get(), &code)) result.exitStatus = static_cast<int>(code);
  } else {
    result.timedOut = true;
    if (inJob) {
      TerminateJobObject(job.get(), ERROR_TIMEOUT);
    } else {
      TerminateProcess(child.get(), ERROR_TIMEOUT);
    }
    WaitForSingleObject(child.get(), kEndWaitMs);
  }
  in.close();
  // What it wrote to its standard error before it ended; a process it left
  // running that still holds the pipe is not waited for.
  for (int step = 0; step < 256 && err.isOpen() && errors.size() < kErrorKeptBytes; ++step) {
    if (err.pending() && WaitForSingleObject(err.event(), kLastErrorsWaitMs) != WAIT_OBJECT_0)
      break;
    collect();
  }
  err.close();
  result.firstErrorLine = firstLine(errors);
  return result;
}

std::string Win32System::findProgram(std::string_view name) {
  if (name.empty()) return {};
  const std::wstring wide = wideFromBytes(name);
  const bool hasDirectory = wide.find_first_of(L"\\/:") != std::wstring::npos;
  if (!hasDirectory && isShellCommand(wide)) return utf8FromWide(shellPath());

  std::wstring extensionList = environmentValue(L"PATHEXT");
  if (extensionList.empty()) extensionList = L".COM;.EXE;.BAT;.CMD";
  const std::vector<std::wstring> extensions = splitList(extensionList);
  const size_t dot = wide.find_last_of(L".\\/:");
  const bool runnableExtension =
      dot != std::wstring::npos && wide[dot] == L'.' &&
      std::any_of(extensions.begin(), extensions.end(), [&](const std::wstring& extension) {
        return sameText(extension, wide.substr(dot));
      });
  // As cmd.exe looks for it in one directory: the name as it is when its
  // extension is one it runs, then the name with each extension of PATHEXT.
  auto lookIn = [&](const std::wstring& directory) -> std::wstring {
    std::wstring base = wide;
    if (!directory.empty()) {
      const wchar_t last = directory.back();
      base = directory + (last == L'\\' || last == L'/' || last == L':' ? L"" : L"\\") + wide;
    }
    if (runnableExtension && isFile(base)) return base;
    for (const std::wstring& extension : extensions) {
      if (isFile(base + extension)) return base + extension;
    }
    return {};
  };
  std::wstring found;
  if (hasDirectory) {
    found = lookIn(L"");
  } else {
    // The current directory first, then each directory of PATH.
    found = lookIn(L".");
    for (const std::wstring& directory : splitList(environmentValue(L"PATH"))) {
      if (!found.empty()) break;
      found = lookIn(directory);
    }
  }
  return found.empty() ? std::string() : utf8FromWide(fullPath(found));
}

}  // namespace kelto

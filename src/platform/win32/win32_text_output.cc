// PosixTextOutput (posix_text_output.h) on Windows: descriptor 1 or 2 is
// the standard output or error handle.
#include <windows.h>

#include "platform/posix_text_output.h"
#include "platform/win32/win32_files.h"

namespace kelto {
namespace {

HANDLE handleOf(int fd) { return GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

}  // namespace

PosixTextOutput::PosixTextOutput(int fd) : fd_(fd) {}

// A destructor cannot report a failure; a caller that needs the outcome must call flush() first.
PosixTextOutput::~PosixTextOutput() { flush().ignore(); }

void PosixTextOutput::write(std::string_view bytes) {
  // The first failure is kept, and later output is dropped.
  if (!failed_.ok()) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushAt) flush().ignore();
}

Status PosixTextOutput::flush() {
  if (!failed_.ok()) {
    buffer_.clear();
    return failed_;
  }
  size_t done = 0;
  // WriteFile may take only part of the bytes, so the loop goes on from what was written.
  while (done < buffer_.size()) {
    DWORD written = 0;
    if (!WriteFile(handleOf(fd_), buffer_.data() + done, static_cast<DWORD>(buffer_.size() - done),
                   &written, nullptr) ||
        written == 0) {
      DWORD error = GetLastError();
      // A pipe whose reader has gone is reported as a full disk.
      failed_ = Status(error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE
                           ? errc::kDiskFull
                           : dosErrorFromWin32(error));
      break;
    }
    done += written;
  }
  // Cleared after a failure too, so unwritten bytes are not tried again.
  buffer_.clear();
  return failed_;
}

int PosixTextOutput::terminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handleOf(fd_), &info)) return 0;
  // Both edges belong to the window: 0 to 79 is 80 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool PosixTextOutput::localeUtf8() { return GetConsoleOutputCP() == CP_UTF8; }

}  // namespace kelto

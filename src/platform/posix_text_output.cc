/*
 * Bytes gather in one buffer and reach the descriptor through flush, whose first failure is kept:
 * from then on write drops its input and flush returns that same code.
 */
#include "platform/posix_text_output.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix_files.h"
#include "platform/posix_screen.h"

namespace kelto {

PosixTextOutput::PosixTextOutput(int fd) : fd_(fd) {}

PosixTextOutput::~PosixTextOutput() { flush().ignore(); }

void PosixTextOutput::write(std::string_view bytes) {
  if (!failed_.ok()) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushAt) flush().ignore();
}

// After a short write `done` moves on and the loop sends the rest; EINTR retries the same piece.
// The buffer is emptied even after a failure, so its unsent bytes are dropped.
Status PosixTextOutput::flush() {
  size_t done = 0;
  while (failed_.ok() && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed_ = Status(dosErrorFromErrno(errno));
    } else if (n == 0) {
      failed_ = Status(errc::kDiskFull);
    } else {
      done += static_cast<size_t>(n);
    }
  }
  buffer_.clear();
  return failed_;
}

int PosixTextOutput::terminalColumns() {
  struct winsize size;
  // 0 means no width is known, as when output goes to a file.
  if (!isatty(fd_) || ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// The locale is read once: looking it up loads the locale's files, and
// keltomsg asks for every line it writes.
bool PosixTextOutput::localeUtf8() {
  if (utf8_ < 0) utf8_ = localeIsUtf8() ? 1 : 0;
  return utf8_ == 1;
}

}  // namespace kelto

// TextOutput on a file descriptor (1 or 2), collected in a buffer that is
// written out when it grows large, at flush and at destruction.
#ifndef KELTO_PLATFORM_POSIX_TEXT_OUTPUT_H_
#define KELTO_PLATFORM_POSIX_TEXT_OUTPUT_H_

#include <string>
#include <string_view>

#include "platform/text_output.h"

namespace kelto {

class PosixTextOutput : public TextOutput {
 public:
  explicit PosixTextOutput(int fd);
  ~PosixTextOutput() override;
  PosixTextOutput(const PosixTextOutput&) = delete;
  PosixTextOutput& operator=(const PosixTextOutput&) = delete;

  void write(std::string_view bytes) override;
  Status flush() override;
  // From the terminal's window size (TIOCGWINSZ).
  int terminalColumns() override;
  bool localeUtf8() override;

 private:
  static constexpr size_t kFlushAt = 1 << 16;

  int fd_;
  std::string buffer_;
  Status failed_;
  int utf8_ = -1;  // the locale's answer once asked: 1 UTF-8, 0 not
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_POSIX_TEXT_OUTPUT_H_

// The text screen on a Linux terminal, or as plain text.
//
// Terminal mode (standard output is a terminal and NO_COLOR is unset or
// empty): attributes become ANSI colours (foreground from the low four bits,
// background from bits 4-6; black background is the terminal's default),
// the attribute the program started with (7) is the terminal's default
// colours, a window of rows y1-y2 is a scroll region (y2 = 25 reaches the
// terminal's last row; columns are not confined), clear screen clears the
// window's rows, clear to end of line is ESC [ K.
//
// Plain mode: text and line ends only; attributes, windows, clearing and
// clear-to-end-of-line write nothing; the carriage return is written as is.
//
// In both modes the text of a line leaves in one write at its end (or
// before the program waits for a key or a delay, or ends: terminal.h), never
// piece by piece. The code page 437 text is written in the charset that
// KELTO_CHARSET or the locale chooses (charset.h): UTF-8 under a UTF-8
// locale (254 as U+25A0, 205 as U+2550), ASCII stand-ins under any other,
// the raw bytes with KELTO_CHARSET=cp437 (on a terminal the control codes
// the PC shows as pictures then become '?': raw, they would steer it).
#ifndef KELTO_PLATFORM_POSIX_SCREEN_H_
#define KELTO_PLATFORM_POSIX_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/platform.h"

namespace kelto {

// True when the locale from the environment (LC_ALL, LC_CTYPE, LANG) uses
// UTF-8. Does not change the process's locale.
bool localeIsUtf8();

class PosixScreen : public Screen {
 public:
  struct Options {
    int fd = 1;
    bool terminal = false;              // write escape sequences
    Charset charset = Charset::kCp437;  // how code page 437 text is shown
  };
  // The options for `fd` from its kind, NO_COLOR, KELTO_CHARSET and the
  // locale.
  static Options detect(int fd);

  explicit PosixScreen(Options options);
  ~PosixScreen() override;

  void setAttribute(uint8_t attribute) override;
  uint8_t attribute() const override { return attribute_; }
  uint8_t startupAttribute() const override { return kStartupAttribute; }
  void setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) override;
  void clearScreen() override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void carriageReturn() override;
  void clearToEndOfLine() override;
  int pageRows() const override;

  static constexpr uint8_t kStartupAttribute = 7;

 private:
  void emit(std::string_view bytes);
  void applyAttribute();
  int bottomRow() const;

  Options options_;
  uint8_t attribute_ = kStartupAttribute;
  int emitted_ = kStartupAttribute;  // attribute the terminal shows now
  int windowTop_ = 1;
  int windowBottom_ = 25;
  bool regionSet_ = false;
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_POSIX_SCREEN_H_

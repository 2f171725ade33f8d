// The text screen and the keyboard on a Windows console, or as plain bytes
// when standard output or input is redirected.
//
// Screen on a console: the console API, which old consoles and wine both
// have (no VT sequences): SetConsoleTextAttribute for the attribute,
// FillConsoleOutputCharacterW and FillConsoleOutputAttribute to clear,
// ScrollConsoleScreenBuffer to scroll a window of rows, and WriteConsoleW
// for the text, so that the box characters of code page 437 show whatever
// the console's code page is. KELTO_CHARSET chooses as on Linux: "ascii"
// gives the ASCII stand-ins; otherwise the code page's own characters are
// shown. The attribute the program started with is the console's own, put
// back at every ending (Ctrl-C included, through SetConsoleCtrlHandler). A
// window of rows y1-y2 scrolls alone; y2 = 25 reaches the last row of the
// console's visible part. With NO_COLOR set the console gets plain text, as
// a Linux terminal does: the characters alone, no colours, clears or
// window.
//
// Screen redirected: text and line ends (CR LF) only, in the charset that
// KELTO_CHARSET or the console's output code page chooses (65001 UTF-8,
// 437 the bytes as they are, any other ASCII stand-ins).
//
// Keyboard on a console: ReadConsoleInputW key presses; cursor, editing and
// function keys (and Alt with a letter or digit) come as the PC gives them:
// 0, then the scan code. A character outside ASCII is its code page 437
// code ('?' when the PC has none). Keyboard on a pipe or a file: its bytes
// are the keys (PeekNamedPipe tells whether one waits), and once it has
// ended no key waits and readKey returns kEndOfInput at once.
#ifndef KELTO_PLATFORM_WIN32_WIN32_CONSOLE_H_
#define KELTO_PLATFORM_WIN32_WIN32_CONSOLE_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/platform.h"

namespace kelto {

class Win32Screen : public Screen {
 public:
  Win32Screen();  // on standard output
  ~Win32Screen() override;

  void setAttribute(uint8_t attribute) override;
  uint8_t attribute() const override { return attribute_; }
  uint8_t startupAttribute() const override { return startup_; }
  void setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) override;
  void clearScreen() override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void carriageReturn() override;
  void clearToEndOfLine() override;
  // The window's rows on the console's visible part; 0 when the output is
  // no console (or NO_COLOR asks for plain text).
  int pageRows() const override;

  // Puts the console's attribute back as the program found it.
  void restore();

 private:
  void emit(std::string_view text);
  void newLine();

  void* output_;
  bool console_ = false;  // written with WriteConsoleW
  bool steer_ = false;    // and coloured, cleared and scrolled (not NO_COLOR)
  Charset charset_ = Charset::kCp437;
  uint8_t startup_ = 7;
  uint8_t attribute_ = 7;
  int windowTop_ = 1;
  int windowBottom_ = 25;
};

class Win32Keyboard : public Keyboard {
 public:
  Win32Keyboard();  // on standard input; tones on standard output

  bool keyPressed() override;
  int readKey() override;
  void delayMs(uint32_t ms) override;
  void toneOn(uint16_t frequency) override;
  void toneOff() override;

 private:
  // Takes the console's waiting input events into keys; with `wait`, waits
  // for at least one key.
  void takeConsoleKeys(bool wait);
  bool nextByte(bool wait);

  void* input_;
  void* output_;
  bool console_ = false;
  bool pipe_ = false;
  bool ended_ = false;
  bool toneSounding_ = false;
  std::deque<int> keys_;
};

// Installs the Ctrl-C and Ctrl-Break handler that restores `screen` before
// the process ends, once per process.
void installConsoleRestore(Win32Screen* screen);

}  // namespace kelto

#endif  // KELTO_PLATFORM_WIN32_WIN32_CONSOLE_H_

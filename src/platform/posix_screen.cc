#include "platform/posix_screen.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/terminal.h"

namespace kelto {
namespace {

// PC colour number (blue = 1, red = 4) to ANSI colour number (red = 1,
// blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

namespace {

// The locale name that rules the character set, as the C library takes it
// from the environment: LC_ALL, else LC_CTYPE, else LANG; empty for none.
std::string_view ctypeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) return value;
  }
  return {};
}

// The character set part of a locale name: after the ".", before any "@"
// ("UTF-8" of "de_DE.UTF-8@euro"); empty for none.
std::string_view codesetOf(std::string_view locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view codeset = locale.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

// The name of the character set of the locale from the environment, without
// changing the process's locale; empty when the locale is unknown. The C
// locale and a name that carries its character set ("de_DE.UTF-8") are
// answered from the name alone: loading a locale's files costs every run
// tens of microseconds, and the name is what the terminal was set up with.
std::string localeCharsetName() {
  const std::string_view name = ctypeLocaleName();
  if (name.empty() || name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
  const std::string_view named = codesetOf(name);
  if (name.find('/') == std::string_view::npos && chooseCharset("", named) == Charset::kUtf8) {
    return std::string(named);
  }
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return {};
  const char* codeset = nl_langinfo_l(CODESET, locale);
  std::string charset = codeset ? codeset : "";
  freelocale(locale);
  return charset;
}

}  // namespace

bool localeIsUtf8() { return chooseCharset("", localeCharsetName()) == Charset::kUtf8; }

PosixScreen::Options PosixScreen::detect(int fd) {
  Options options;
  options.fd = fd;
  const char* noColor = getenv("NO_COLOR");
  options.terminal = isatty(fd) && !(noColor && *noColor);
  const char* chosen = getenv("KELTO_CHARSET");
  options.charset = chooseCharset(chosen ? chosen : "", localeCharsetName());
  return options;
}

PosixScreen::PosixScreen(Options options) : options_(options) {}

// What this screen changed is recorded in terminal.h's state; restoring from
// there writes nothing when the terminal has been restored already.
PosixScreen::~PosixScreen() { restoreTerminalOutput(); }

// The pieces of a line wait in the terminal module's queue (terminal.h) and
// leave together at the line's end, or before the program waits or ends.
void PosixScreen::emit(std::string_view bytes) { queueTerminalOutput(options_.fd, bytes); }

// The window's last row on this terminal: row 25 stands for the last row,
// and no row lies below the terminal's last (a region reaching below it is
// refused by some terminals, and the banner would scroll away).
int PosixScreen::bottomRow() const {
  struct winsize size;
  const bool known = ioctl(options_.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > windowTop_;
  if (windowBottom_ < 25) return known && size.ws_row < windowBottom_ ? size.ws_row : windowBottom_;
  return known ? size.ws_row : 25;
}

int PosixScreen::pageRows() const {
  if (!options_.terminal) return 0;
  struct winsize size;
  int rows = 0;
  if (ioctl(options_.fd, TIOCGWINSZ, &size) == 0) rows = size.ws_row;
  if (rows <= 0) {
    const char* lines = getenv("LINES");
    rows = lines ? atoi(lines) : 0;
  }
  if (rows <= 0) rows = 24;
  // Row 25 stands for the terminal's last row, as for the scroll region.
  const int bottom = windowBottom_ < 25 ? std::min(windowBottom_, rows) : rows;
  return std::max(1, bottom - windowTop_ + 1);
}

void PosixScreen::applyAttribute() {
  if (!options_.terminal || emitted_ == attribute_) return;
  emitted_ = attribute_;
  noteTerminalColours(options_.fd, attribute_ != kStartupAttribute);
  if (attribute_ == kStartupAttribute) {
    noteTerminalColourCode("");
    emit("\x1b[0m");
    return;
  }
  int foreground = attribute_ & 0x0F;
  int background = (attribute_ >> 4) & 0x07;
  std::string code = "\x1b[0;";
  code += std::to_string((foreground >= 8 ? 90 : 30) + kAnsiColour[foreground & 7]);
  if (background != 0) code += ";" + std::to_string(40 + kAnsiColour[background]);
  code += "m";
  noteTerminalColourCode(code);
  emit(code);
}

void PosixScreen::setAttribute(uint8_t attribute) { attribute_ = attribute; }

void PosixScreen::setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  (void)x2;
  if (y1 < 1) y1 = 1;
  if (y2 < y1) y2 = y1;
  windowTop_ = y1;
  windowBottom_ = y2;
  if (!options_.terminal) return;
  bool whole = y1 <= 1 && y2 >= 25;
  std::string code;
  if (whole) {
    if (regionSet_) code += "\x1b[r";
    noteTerminalRegionCode("");
  } else {
    code += "\x1b[" + std::to_string(y1) + ";" + std::to_string(bottomRow()) + "r";
    noteTerminalRegionCode(code);
  }
  regionSet_ = !whole;
  noteTerminalScrollRegion(options_.fd, regionSet_);
  code += "\x1b[" + std::to_string(y1) + ";" + std::to_string(x1 < 1 ? 1 : x1) + "H";
  emit(code);
}

void PosixScreen::clearScreen() {
  if (!options_.terminal) return;
  applyAttribute();
  if (!regionSet_) {
    emit("\x1b[H\x1b[2J");
    return;
  }
  std::string code;
  for (int row = windowTop_; row <= bottomRow(); ++row) {
    code += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  }
  code += "\x1b[" + std::to_string(windowTop_) + ";1H";
  emit(code);
}

void PosixScreen::write(std::string_view text) {
  applyAttribute();
  emit(encodeForScreen(text, options_.charset, options_.terminal));
}

void PosixScreen::writeLine(std::string_view text) {
  write(text);
  emit("\n");
  flushTerminalOutput();
}

void PosixScreen::carriageReturn() { emit("\r"); }

void PosixScreen::clearToEndOfLine() {
  if (!options_.terminal) return;
  applyAttribute();
  emit("\x1b[K");
}

}  // namespace kelto

#include "platform/posix_screen.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>

#include "platform/terminal.h"

namespace kelto {
namespace {

const char* const kHighHalf[128] = {
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",  // 80
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",  // 88
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",  // 90
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",  // 98
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",  // A0
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",  // A8
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",  // B0
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",  // B8
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",  // C0
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",  // C8
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",  // D0
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",  // D8
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",  // E0
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",  // E8
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",  // F0
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",  // F8
};

// PC colour number (blue = 1, red = 4) to ANSI colour number (red = 1,
// blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Codes 1 to 31 are pictures on the PC screen (the arrow of "User ══►" is
// 16), except the four that the screen obeys: bell, backspace, line feed
// and carriage return.
constexpr std::array<std::string_view, 32> kControlPictures = {
    "\0",   "☺", "☻", "♥", "♦", "♣", "♠", "\a",
    "\b",   "○", "\n",    "♂", "♀", "\r",    "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

std::string_view cp437ToUtf8(uint8_t c) {
  static const std::array<char, 128> kLowHalf = [] {
    std::array<char, 128> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    return bytes;
  }();
  if (c >= 128) return kHighHalf[c - 128];
  if (c > 0 && c < 32) return kControlPictures[c];
  return std::string_view(&kLowHalf[c], 1);
}

bool localeIsUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  bool utf8 = codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
  freelocale(locale);
  return utf8;
}

PosixScreen::Options PosixScreen::detect(int fd) {
  Options options;
  options.fd = fd;
  const char* noColor = getenv("NO_COLOR");
  options.terminal = isatty(fd) && !(noColor && *noColor);
  options.utf8 = localeIsUtf8();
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
  if (!options_.utf8) {
    if (!options_.terminal) {
      emit(text);
      return;
    }
    // Raw control codes would steer the terminal (ESC begins a command, SO
    // switches its character set) and leave it changed after the run: the
    // ones the PC shows as pictures are shown as '?' instead.
    std::string out(text);
    for (char& c : out) {
      const auto code = static_cast<uint8_t>(c);
      if (code > 0 && code < 32 && cp437ToUtf8(code).size() > 1) c = '?';
    }
    emit(out);
    return;
  }
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) out += cp437ToUtf8(static_cast<uint8_t>(c));
  emit(out);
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

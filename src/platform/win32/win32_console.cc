/*
 * Writes text to standard output and reads keys from standard input, each through the console API
 * or as plain bytes, a choice the constructors make once by probing the handles. On the screen
 * side all text ends in emit, while clearing and line ends ask the console for its present size
 * and cursor each time instead of keeping a copy, so a resized console is followed. On the
 * keyboard side keyPressed and readKey share one queue, filled by takeConsoleKeys or nextByte. A
 * pointer shared with the break handler lets the start attribute be put back when the process is
 * interrupted.
 */
#include "platform/win32/win32_console.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win32/win32_text.h"

namespace kelto {
namespace {

// An unset variable and one set to nothing both come back empty, so NO_COLOR with an empty value
// leaves colours on.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string codePageName(UINT page) {
  if (page == CP_UTF8) return "UTF-8";
  if (page == 437) return "CP437";
  return {};
}

bool consoleInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO* info) {
  return GetConsoleScreenBufferInfo(output, info) != 0;
}

// The rows `windowTop`-`windowBottom` in the console's buffer: row 25
// stands for the last row of the console's visible part, and no row lies
// below it.
bool windowRows(HANDLE output, int windowTop, int windowBottom, SHORT* top, SHORT* bottom,
                CONSOLE_SCREEN_BUFFER_INFO* info) {
  if (!consoleInfo(output, info)) return false;
  // With the visible part at buffer rows 100 to 129, window rows 5 to 20 become 104 to 119; window
  // rows count from 1. Both ends are cut to the last visible row, so a window that lies below a
  // small console shrinks to that one row.
  const int last = info->srWindow.Bottom;
  *top = static_cast<SHORT>(std::min(info->srWindow.Top + windowTop - 1, last));
  *bottom = static_cast<SHORT>(
      windowBottom >= 25 ? last : std::min(info->srWindow.Top + windowBottom - 1, last));
  return true;
}

// The code page 437 code of a UTF-16 character; '?' when the PC has none.
int cp437FromWide(wchar_t c) {
  if (c < 0x80) return static_cast<int>(c);
  static std::wstring table;  // table[i] is the character of code 128 + i
  // Built on first use from all 128 upper codes in order, so that an index plus 128 is the code: é
  // stands at index 2 and gives 130.
  if (table.empty()) {
    std::string upper;
    for (int code = 128; code < 256; ++code) upper += static_cast<char>(code);
    table = wideFromCp437(upper);
  }
  size_t found = table.find(c);
  return found == std::wstring::npos || found >= 128 ? '?' : static_cast<int>(128 + found);
}

// Not owned: it must point at a live screen, or be null to switch restoring off, for as long as
// the handler is installed.
Win32Screen* restoredScreen = nullptr;

BOOL WINAPI onConsoleBreak(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    if (restoredScreen) restoredScreen->restore();
  }
  return FALSE;  // the default handler ends the process
}

}  // namespace

void installConsoleRestore(Win32Screen* screen) {
  // Each registration adds another call of the handler, so a later call here only changes which
  // screen is restored.
  static bool installed = false;
  restoredScreen = screen;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(onConsoleBreak, TRUE);
}

Win32Screen::Win32Screen() : output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // The tests run in this order, and info is filled only when the last one passes; that is why it
  // is read under console_ alone.
  console_ = output_ != INVALID_HANDLE_VALUE && output_ != nullptr && consoleInfo(output_, &info);
  const std::string chosen = environment("KELTO_CHARSET");
  const std::string noColor = environment("NO_COLOR");
  steer_ = console_ && noColor.empty();
  if (console_) {
    startup_ = static_cast<uint8_t>(info.wAttributes & 0xFF);
    attribute_ = startup_;
    // WriteConsoleW shows every character whatever the code page: the
    // PC's own characters unless ASCII is asked for.
    charset_ = chooseCharset(chosen, "UTF-8") == Charset::kAscii ? Charset::kAscii : Charset::kUtf8;
  } else {
    charset_ = chooseCharset(chosen, codePageName(GetConsoleOutputCP()));
  }
}

Win32Screen::~Win32Screen() { restore(); }

void Win32Screen::restore() {
  if (steer_) SetConsoleTextAttribute(output_, startup_);
}

// A console takes UTF-16 in pieces small enough for the oldest (whose
// buffer for one call is 64 KiB); the code page 437 characters are all in
// the basic plane, so a piece never splits one.
void Win32Screen::emit(std::string_view text) {
  if (text.empty()) return;
  if (console_) {
    const std::wstring wide = wideFromBytes(encodeForScreen(text, charset_, true));
    constexpr size_t kPiece = 8192;
    size_t done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      const DWORD count = static_cast<DWORD>(std::min(kPiece, wide.size() - done));
      // 20000 units go out as 8192, 8192 and 3616. A call that succeeds but writes nothing also
      // ends the loop, which would otherwise never finish.
      if (!WriteConsoleW(output_, wide.data() + done, count, &written, nullptr) || written == 0)
        return;
      done += written;
    }
    return;
  }
  const std::string bytes = encodeForScreen(text, charset_, false);
  DWORD written = 0;
  WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Win32Screen::setAttribute(uint8_t attribute) {
  attribute_ = attribute;
  if (steer_) SetConsoleTextAttribute(output_, attribute);
}

void Win32Screen::setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  (void)x1;
  (void)x2;
  // Keeps 1 <= top <= bottom, which windowRows relies on: 0-25 becomes 1-25, and 10-5 becomes
  // 10-10.
  windowTop_ = y1 < 1 ? 1 : y1;
  windowBottom_ = y2 < windowTop_ ? windowTop_ : y2;
}

int Win32Screen::pageRows() const {
  SHORT top = 0, bottom = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!steer_ || !windowRows(output_, windowTop_, windowBottom_, &top, &bottom, &info)) return 0;
  return std::max(1, bottom - top + 1);
}

void Win32Screen::clearScreen() {
  SHORT top = 0, bottom = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!steer_ || !windowRows(output_, windowTop_, windowBottom_, &top, &bottom, &info)) return;
  // The window has no columns of its own, so whole rows are filled: 80 columns by 25 rows is one
  // run of 2000 cells.
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(bottom - top + 1);
  COORD from = {0, top};
  DWORD done = 0;
  FillConsoleOutputCharacterW(output_, L' ', cells, from, &done);
  FillConsoleOutputAttribute(output_, attribute_, cells, from, &done);
  SetConsoleCursorPosition(output_, from);
}

void Win32Screen::write(std::string_view text) { emit(text); }

// A line end on the window's last row scrolls only the window's rows;
// elsewhere the console moves on (and scrolls) as it does for any program.
void Win32Screen::newLine() {
  SHORT top = 0, bottom = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!steer_ || !windowRows(output_, windowTop_, windowBottom_, &top, &bottom, &info)) {
    emit("\r\n");
    return;
  }
  const bool window = top > info.srWindow.Top || bottom < info.srWindow.Bottom;
  if (window && info.dwCursorPosition.Y == bottom && bottom > top) {
    // For a window at buffer rows 104 to 119, rows 105 to 119 move up by one and the fill blanks
    // row 119 in the current attribute. A window of one row has nothing to move and takes the
    // ordinary line end.
    SMALL_RECT rows = {0, static_cast<SHORT>(top + 1), static_cast<SHORT>(info.dwSize.X - 1),
                       bottom};
    CHAR_INFO fill;
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = attribute_;
    ScrollConsoleScreenBuffer(output_, &rows, nullptr, COORD{0, top}, &fill);
    SetConsoleCursorPosition(output_, COORD{0, bottom});
    return;
  }
  emit("\r\n");
}

void Win32Screen::writeLine(std::string_view text) {
  emit(text);
  newLine();
}

void Win32Screen::carriageReturn() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (steer_ && consoleInfo(output_, &info)) {
    SetConsoleCursorPosition(output_, COORD{0, info.dwCursorPosition.Y});
    return;
  }
  emit("\r");
}

void Win32Screen::clearToEndOfLine() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!steer_ || !consoleInfo(output_, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
  DWORD done = 0;
  FillConsoleOutputCharacterW(output_, L' ', cells, info.dwCursorPosition, &done);
  FillConsoleOutputAttribute(output_, attribute_, cells, info.dwCursorPosition, &done);
}

Win32Keyboard::Win32Keyboard()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  DWORD mode = 0;
  if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE) {
    ended_ = true;
  } else if (GetConsoleMode(input_, &mode)) {
    console_ = true;
  } else {
    pipe_ = GetFileType(input_) == FILE_TYPE_PIPE;
  }
}

void Win32Keyboard::takeConsoleKeys(bool wait) {
  for (;;) {
    DWORD waiting = 0;
    // When waiting with an empty queue the count is skipped, so ReadConsoleInputW blocks until an
    // event comes. Once a key is queued the loop only drains what is already there and returns.
    if (!wait || !keys_.empty()) {
      if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) return;
    }
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &got) || got == 0) {
      ended_ = true;
      return;
    }
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    switch (key.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
      case VK_LWIN:
      case VK_RWIN: continue;  // a modifier alone is no key
      default: break;
    }
    const bool alt = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const wchar_t c = key.uChar.UnicodeChar;
    if (c != 0 && !alt) {
      keys_.push_back(cp437FromWide(c));
    } else {
      // F1 carries no character and queues 0, then 59; Alt with A queues 0, then 30.
      keys_.push_back(0);
      keys_.push_back(static_cast<int>(key.wVirtualScanCode & 0xFF));
    }
  }
}

bool Win32Keyboard::nextByte(bool wait) {
  if (ended_) return false;
  // ReadFile would block on an empty pipe, so a caller that must not wait looks first.
  if (!wait && pipe_) {
    DWORD available = 0;
    if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) ended_ = true;
      return false;
    }
    if (available == 0) return false;
  }
  unsigned char byte = 0;
  DWORD got = 0;
  if (!ReadFile(input_, &byte, 1, &got, nullptr) || got == 0) {
    ended_ = true;
    return false;
  }
  keys_.push_back(byte);
  return true;
}

bool Win32Keyboard::keyPressed() {
  if (!keys_.empty()) return true;
  if (console_) {
    takeConsoleKeys(false);
  } else {
    nextByte(false);  // a file is read ahead: it never waits
  }
  return !keys_.empty();
}

int Win32Keyboard::readKey() {
  if (keys_.empty()) {
    if (console_) {
      if (!ended_) takeConsoleKeys(true);
    } else {
      nextByte(true);
    }
  }
  if (keys_.empty()) return kEndOfInput;
  // One code per call: a function key takes two calls, the first returning 0.
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void Win32Keyboard::delayMs(uint32_t ms) { Sleep(ms); }

// A console has no speaker of its own: one BEL per tone, as on Linux.
void Win32Keyboard::toneOn(uint16_t frequency) {
  (void)frequency;
  if (toneSounding_) return;
  toneSounding_ = true;
  DWORD mode = 0;
  // Fails when output is redirected, which keeps the BEL out of files and pipes.
  if (output_ && GetConsoleMode(output_, &mode)) {
    DWORD written = 0;
    WriteConsoleW(output_, L"\a", 1, &written, nullptr);
  }
}

void Win32Keyboard::toneOff() { toneSounding_ = false; }

}  // namespace kelto

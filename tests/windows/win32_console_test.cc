// The screen and keyboard on Windows: on a console (the box characters on
// any code page, colours, a window of rows that scrolls alone, key presses
// as the PC gives them), and redirected (plain text in the chosen charset
// with CR LF line ends, keys from a file that end).
//
// The console tests need a console: wine makes one when it runs on a
// terminal (tests/windows/CMakeLists.txt runs them under script(1)); they
// are skipped where there is none, unless KELTO_CONSOLE_REQUIRED is set.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/win32_console.h"

namespace kelto {
namespace {

namespace fs = std::filesystem;

// Standard input or output on a scratch file while a test runs.
class RedirectedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() /
            ("kelto-console-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override {
    if (file_ != INVALID_HANDLE_VALUE) {
      SetStdHandle(which_, saved_);
      CloseHandle(file_);
    }
    std::error_code ignored;
    fs::remove(path_, ignored);
    _putenv("KELTO_CHARSET=");
  }
  void redirect(DWORD which, const std::string& contents) {
    std::ofstream(path_, std::ios::binary) << contents;
    which_ = which;
    saved_ = GetStdHandle(which);
    file_ = CreateFileW(path_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    SetStdHandle(which, file_);
  }
  std::string written() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path path_;
  DWORD which_ = 0;
  HANDLE saved_ = nullptr;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(RedirectedTest, ScreenWritesPlainTextInTheChosenCharset) {
  const struct {
    const char* charset;
    std::string expected;
  } cases[] = {
      {"KELTO_CHARSET=ascii", "==*\r\nx\r"},
      {"KELTO_CHARSET=utf-8", "\xE2\x95\x90\xE2\x95\x90\xE2\x96\xA0\r\nx\r"},
      {"KELTO_CHARSET=cp437", "\xCD\xCD\xFE\r\nx\r"},
  };
  for (const auto& c : cases) {
    redirect(STD_OUTPUT_HANDLE, "");
    _putenv(c.charset);
    {
      Win32Screen screen;
      screen.setAttribute(0x1E);  // no colours in a file
      screen.clearScreen();
      screen.writeLine("\xCD\xCD\xFE");
      screen.write("x");
      screen.clearToEndOfLine();
      screen.carriageReturn();
    }
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    EXPECT_EQ(written(), c.expected) << c.charset;
  }
}

TEST_F(RedirectedTest, KeysFromAFileEndWithTheFile) {
  redirect(STD_INPUT_HANDLE, "y\r");
  Win32Keyboard keyboard;
  EXPECT_TRUE(keyboard.keyPressed());
  EXPECT_EQ(keyboard.readKey(), 'y');
  EXPECT_EQ(keyboard.readKey(), '\r');
  EXPECT_FALSE(keyboard.keyPressed());
  EXPECT_EQ(keyboard.readKey(), Keyboard::kEndOfInput);
}

// A console screen buffer of 80 x 50 with 30 rows visible, standing in for
// standard output (and the console's input for standard input) while a
// test runs.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE || input_ == INVALID_HANDLE_VALUE) {
      if (std::getenv("KELTO_CONSOLE_REQUIRED")) FAIL() << "no console on this terminal";
      GTEST_SKIP() << "no console: these run on a terminal";
    }
    // A buffer is never smaller than its visible part: whichever of the two
    // shrinks goes first.
    SMALL_RECT visible = {0, 0, 79, 29};
    if (!SetConsoleScreenBufferSize(buffer_, COORD{80, 50})) {
      ASSERT_TRUE(SetConsoleWindowInfo(buffer_, TRUE, &visible));
      ASSERT_TRUE(SetConsoleScreenBufferSize(buffer_, COORD{80, 50}));
    }
    ASSERT_TRUE(SetConsoleWindowInfo(buffer_, TRUE, &visible));
    SetConsoleTextAttribute(buffer_, 0x07);
    codePage_ = GetConsoleOutputCP();
    savedOut_ = GetStdHandle(STD_OUTPUT_HANDLE);
    savedIn_ = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, buffer_);
    SetStdHandle(STD_INPUT_HANDLE, input_);
    FlushConsoleInputBuffer(input_);
  }
  void TearDown() override {
    if (buffer_ != INVALID_HANDLE_VALUE && input_ != INVALID_HANDLE_VALUE) {
      SetStdHandle(STD_OUTPUT_HANDLE, savedOut_);
      SetStdHandle(STD_INPUT_HANDLE, savedIn_);
      SetConsoleOutputCP(codePage_);
    }
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
    _putenv("KELTO_CHARSET=");
    _putenv("NO_COLOR=");
  }
  // Row `y` of the buffer, without the blanks at its end.
  std::wstring row(int y) {
    wchar_t cells[80];
    DWORD got = 0;
    ReadConsoleOutputCharacterW(buffer_, cells, 80, COORD{0, static_cast<SHORT>(y)}, &got);
    std::wstring text(cells, got);
    return text.substr(0, text.find_last_not_of(L' ') + 1);
  }
  WORD attributeAt(int x, int y) {
    WORD attribute = 0;
    DWORD got = 0;
    ReadConsoleOutputAttribute(buffer_, &attribute, 1,
                               COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}, &got);
    return attribute;
  }
  WORD consoleAttribute() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(buffer_, &info);
    return info.wAttributes;
  }
  void press(WORD virtualKey, WORD scanCode, wchar_t character, DWORD modifiers = 0) {
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
      records[i].EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      key.bKeyDown = i == 0;
      key.wRepeatCount = 1;
      key.wVirtualKeyCode = virtualKey;
      key.wVirtualScanCode = scanCode;
      key.uChar.UnicodeChar = character;
      key.dwControlKeyState = modifiers;
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input_, records, 2, &written));
  }

  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE savedOut_ = nullptr;
  HANDLE savedIn_ = nullptr;
  UINT codePage_ = 0;
};

TEST_F(ConsoleTest, BoxCharactersShowOnAnyCodePageUnlessAsciiIsAsked) {
  const struct {
    const char* charset;
    UINT codePage;
    std::wstring shown;
  } cases[] = {
      {"KELTO_CHARSET=", 850, L"\x2550\x2550\x25A0 \x00E9"},
      {"KELTO_CHARSET=", 1252, L"\x2550\x2550\x25A0 \x00E9"},
      {"KELTO_CHARSET=cp437", 65001, L"\x2550\x2550\x25A0 \x00E9"},
      {"KELTO_CHARSET=ascii", 850, L"==* e"},
  };
  int y = 0;
  for (const auto& c : cases) {
    _putenv(c.charset);
    SetConsoleOutputCP(c.codePage);
    Win32Screen screen;
    screen.setAttribute(0x1E);
    screen.writeLine("\xCD\xCD\xFE \x82");
    EXPECT_EQ(row(y), c.shown) << c.charset << " " << c.codePage;
    EXPECT_EQ(attributeAt(0, y), 0x1E);
    screen.restore();
    EXPECT_EQ(consoleAttribute(), 0x07);
    ++y;
  }
}

TEST_F(ConsoleTest, AWindowOfRowsScrollsAloneDownToTheLastVisibleRow) {
  Win32Screen screen;
  screen.setWindow(1, 1, 80, 25);
  screen.clearScreen();
  for (int i = 0; i < 4; ++i) screen.writeLine("banner");
  screen.setWindow(1, 5, 80, 25);
  // Row 25 stands for the console's last visible row (here its 30th).
  EXPECT_EQ(screen.pageRows(), 26);
  for (int i = 0; i < 40; ++i) screen.writeLine("line " + std::to_string(i));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(row(y), L"banner") << y;
  EXPECT_EQ(row(4), L"line 15");
  EXPECT_EQ(row(28), L"line 39");
  EXPECT_EQ(row(29), L"");
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &info));
  EXPECT_EQ(info.srWindow.Top, 0);  // the console itself never scrolled

  // Clearing the window leaves the rows above it; a line is rewritten from
  // its start and cleared in the attribute in effect.
  screen.setAttribute(0x4F);
  screen.clearScreen();
  EXPECT_EQ(row(3), L"banner");
  EXPECT_EQ(row(28), L"");
  EXPECT_EQ(attributeAt(0, 10), 0x4F);
  screen.write("abcdef");
  screen.carriageReturn();
  screen.write("xy");
  screen.clearToEndOfLine();
  EXPECT_EQ(row(4), L"xy");
  EXPECT_EQ(attributeAt(5, 4), 0x4F);
}

TEST_F(ConsoleTest, NoColorWritesPlainTextOnTheConsoleToo) {
  _putenv("NO_COLOR=1");
  Win32Screen screen;
  screen.setAttribute(0x1E);
  screen.writeLine("\xCD plain");
  EXPECT_EQ(row(0), L"\x2550 plain");
  EXPECT_EQ(attributeAt(0, 0), 0x07);
  EXPECT_EQ(screen.pageRows(), 0);
}

TEST_F(ConsoleTest, KeysComeAsThePcGivesThem) {
  press(VK_SHIFT, 0x2A, 0);  // a modifier alone is no key
  press('Y', 0x15, L'y');
  press(VK_UP, 0x48, 0);  // 0, then the scan code
  press('X', 0x2D, L'x', LEFT_ALT_PRESSED);
  press(0, 0, L'\x00E9');  // its code page 437 code
  press(0, 0, L'\x20AC');  // none: '?'
  // The last key: whatever the terminal itself sends later stays behind it.
  press('Z', 0x2C, L'z');
  Win32Keyboard keyboard;
  EXPECT_TRUE(keyboard.keyPressed());
  std::vector<int> keys;
  while (keys.size() < 8) keys.push_back(keyboard.readKey());
  EXPECT_EQ(keys, (std::vector<int>{'y', 0, 0x48, 0, 0x2D, 0x82, '?', 'z'}));
}

}  // namespace
}  // namespace kelto

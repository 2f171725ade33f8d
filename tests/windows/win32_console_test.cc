// The screen and keyboard of a redirected program on Windows: plain text in
// the chosen charset with CR LF line ends, and keys from a file that end.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/win32/win32_console.h"

namespace kelto {
namespace {

namespace fs = std::filesystem;

// Standard input or output on a scratch file while a test runs.
class RedirectedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() /
            ("kelto-console-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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

}  // namespace
}  // namespace kelto

// A screen that records what a user would see, line by line, with the
// attribute of every character, and the raw stream of what was written.
//
//   RecordingScreen screen;
//   ... code under test writes status lines ...
//   ASSERT_EQ(screen.lines().size(), 2u);
//   EXPECT_EQ(screen.lines()[1].text, "!  Can't find VIP.CTL");
//   EXPECT_EQ(screen.lines()[1].attribute, 12);
//
// A line is complete at writeLine. A carriage return moves back to the start
// of the current line, so later text overwrites it; clearToEndOfLine cuts
// the current line at the cursor, as on a real screen.
#ifndef KELTO_PLATFORM_TESTING_RECORDING_SCREEN_H_
#define KELTO_PLATFORM_TESTING_RECORDING_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kelto::testing {

struct ScreenLine {
  std::string text;
  // The attribute in effect at the line's first character (for an empty
  // line, at its end).
  uint8_t attribute = 0;
  std::vector<uint8_t> attributes;  // one per character of text
};

struct ScreenWindow {
  uint8_t x1 = 1, y1 = 1, x2 = 80, y2 = 25;
};

class RecordingScreen : public Screen {
 public:
  explicit RecordingScreen(uint8_t startupAttribute = 7);

  // Completed lines, oldest first.
  const std::vector<ScreenLine>& lines() const { return lines_; }
  // The line being written (not ended yet).
  const ScreenLine& partialLine() const { return partial_; }
  // The texts of the completed lines, and of the partial one if it has text.
  std::vector<std::string> texts() const;
  // Every byte written, with "\n" for each line end and "\r" for each
  // carriage return.
  const std::string& stream() const { return stream_; }
  const ScreenWindow& window() const { return window_; }
  int clearCount() const { return clears_; }
  // Forgets the recorded lines and stream.
  void forget();

  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  uint8_t startupAttribute() const override { return startup_; }
  void setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) override;
  void clearScreen() override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void carriageReturn() override;
  void clearToEndOfLine() override;
  int pageRows() const override { return pageRows_; }
  // As a terminal of that many window rows would answer (0: no terminal).
  void setPageRows(int rows) { pageRows_ = rows; }

 private:
  int pageRows_ = 0;
  uint8_t startup_;
  uint8_t attribute_;
  std::vector<ScreenLine> lines_;
  ScreenLine partial_;
  size_t column_ = 0;
  std::string stream_;
  ScreenWindow window_;
  int clears_ = 0;
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_RECORDING_SCREEN_H_

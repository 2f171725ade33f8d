/*
 * Builds finished lines from cursor-style output: text goes into one partial line at a column, and
 * writeLine moves that line to the completed ones. Window settings are only stored and clears only
 * counted, so neither changes recorded text.
 */
#include "platform/testing/recording_screen.h"

namespace kelto::testing {

RecordingScreen::RecordingScreen(uint8_t startupAttribute)
    : startup_(startupAttribute), attribute_(startupAttribute) {}

std::vector<std::string> RecordingScreen::texts() const {
  std::vector<std::string> out;
  for (const ScreenLine& line : lines_) out.push_back(line.text);
  if (!partial_.text.empty()) out.push_back(partial_.text);
  return out;
}

void RecordingScreen::forget() {
  lines_.clear();
  partial_ = ScreenLine();
  column_ = 0;
  stream_.clear();
}

void RecordingScreen::setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  window_ = ScreenWindow{x1, y1, x2, y2};
}

void RecordingScreen::clearScreen() { ++clears_; }

void RecordingScreen::write(std::string_view text) {
  stream_ += text;
  for (char c : text) {
    // The column never passes the end of the text, so the other branch appends exactly there.
    // After "abc", a carriage return and "X", the line reads "Xbc".
    if (column_ < partial_.text.size()) {
      partial_.text[column_] = c;
      partial_.attributes[column_] = attribute_;
    } else {
      partial_.text += c;
      partial_.attributes.push_back(attribute_);
    }
    ++column_;
  }
}

void RecordingScreen::writeLine(std::string_view text) {
  write(text);
  stream_ += '\n';
  partial_.attribute = partial_.attributes.empty() ? attribute_ : partial_.attributes[0];
  lines_.push_back(std::move(partial_));
  // A moved-from line has unspecified contents, so it is reset before reuse.
  partial_ = ScreenLine();
  column_ = 0;
}

void RecordingScreen::carriageReturn() {
  stream_ += '\r';
  column_ = 0;
}

void RecordingScreen::clearToEndOfLine() {
  if (column_ < partial_.text.size()) {
    partial_.text.resize(column_);
    partial_.attributes.resize(column_);
  }
}

}  // namespace kelto::testing

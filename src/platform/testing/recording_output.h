// A TextOutput that keeps what was written, for tests: the terminal width
// and the locale's character set are whatever the test sets.
//
//   RecordingOutput out;
//   out.columns = 40;  // a terminal of 40 columns; 0 = no terminal
//   ... code under test writes ...
//   EXPECT_EQ(out.text, "...");
#ifndef KELTO_PLATFORM_TESTING_RECORDING_OUTPUT_H_
#define KELTO_PLATFORM_TESTING_RECORDING_OUTPUT_H_

#include <string>
#include <string_view>

#include "platform/text_output.h"

namespace kelto::testing {

class RecordingOutput : public TextOutput {
 public:
  std::string text;
  int columns = 0;
  bool utf8 = false;
  Status failure;  // what flush answers (0: success)

  void write(std::string_view bytes) override { text.append(bytes); }
  Status flush() override { return failure; }
  int terminalColumns() override { return columns; }
  bool localeUtf8() override { return utf8; }
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_RECORDING_OUTPUT_H_

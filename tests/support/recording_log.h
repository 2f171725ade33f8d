// An ActivityLog that keeps its lines in memory (an empty text for a blank
// line), for tests of the parts that log.
#ifndef KELTO_TESTS_SUPPORT_RECORDING_LOG_H_
#define KELTO_TESTS_SUPPORT_RECORDING_LOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "shared/activity_log.h"

namespace kelto::testing {

class RecordingLog : public ActivityLog {
 public:
  void logLine(std::string_view text) override { lines.emplace_back(text); }
  void logBlankLine() override { lines.emplace_back(); }
  bool logWritten() const override { return !lines.empty(); }
  std::vector<std::string> lines;
};

}  // namespace kelto::testing

#endif  // KELTO_TESTS_SUPPORT_RECORDING_LOG_H_

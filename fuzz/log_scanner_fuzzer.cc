// Feeds arbitrary bytes to the log scanner as the BBS log, through files
// held in memory. The first bytes choose the settings (log form, name
// column, dual check, hangup text, block boundaries); the rest is the log,
// and on demand also the control lists and the user index, so that their
// readers meet the same junk.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "detect/backward_reader.h"
#include "detect/log_scanner.h"
#include "platform/platform.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_files.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"
#include "shared/activity_log.h"

namespace {

using namespace kelto;

class NullLog : public ActivityLog {
 public:
  void logLine(std::string_view) override { written_ = true; }
  void logBlankLine() override {}
  bool logWritten() const override { return written_; }

 private:
  bool written_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const uint8_t column = data[1];
  const uint8_t padding = data[2];
  std::string_view log(reinterpret_cast<const char*>(data) + 3, size - 3);

  testing::MemoryFiles files;
  // Shifting the log by a few bytes moves every line across the 1024-byte
  // block boundaries.
  files.contents["C:\\RA\\RA.LOG"] = std::string(padding % 8, '\n') + std::string(log);
  files.contents["C:\\RA\\VIP.CTL"] = "John Doe\r\n\x84rger\r\n";
  files.contents["C:\\RA\\SPECIAL.CTL"] = "Sysop\r\n";
  if (flags & 0x08)
    files.contents["C:\\RA\\usersidx.bbs"] = std::string("\xB7\xFC\x7C\x5C\0\0\0\0", 8);
  if (flags & 0x20) {
    files.contents["C:\\RA\\VIP.CTL"] = std::string(log);
    files.contents["C:\\RA\\SPECIAL.CTL"] = std::string(log);
  }
  if (flags & 0x40) files.contents["C:\\RA\\usersidx.bbs"] = std::string(log);

  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  NullLog activityLog;

  RunOptions options;
  options.dualMode = flags & 0x01;
  options.specialList = flags & 0x02;
  options.controlListPath = "C:\\RA\\SPECIAL.CTL";
  RunEnvironment environment;
  environment.raDir = "C:\\RA\\";
  ProgramConfig config;
  config.expandedLog = flags & 0x04;
  config.copyColumn = column;
  if (flags & 0x10) {
    config.noDropTexts = {"NO CARRIER", "off"};
    config.lastNoDropText = "off";
  }
  RaConfig raConfig;
  raConfig.logPath = "C:\\RA\\RA.LOG";
  raConfig.userIndexDir = "C:\\RA";
  CallerSession session;

  takeReaderError();
  scanRaLog(platform, activityLog, options, environment, config, raConfig, session);
  takeReaderError();
  if (session.sessionDate.size() > CallerSession::kDateWidth) __builtin_trap();
  if (session.sessionTime.size() > CallerSession::kTimeWidth) __builtin_trap();
  return 0;
}

#include "keltomsg/area_config.h"

#include <cstdlib>
#include <string_view>

#include "keltomsg/keltomsg.h"
#include "run/program_config.h"
#include "run/run_driver.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"

namespace kelto {
namespace {

// The screen readProgramConfig writes its status lines on: they are kept,
// not shown. Its error lines ("!  ...") tell why the file could not be
// opened; the last line, what stopped a read.
class KeptLines : public Screen {
 public:
  const std::string& lastLine() const { return last_; }
  // The error lines without their "!  ", joined by "; ".
  std::string errorText() const { return errors_; }

  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  uint8_t startupAttribute() const override { return 7; }
  void setWindow(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void clearScreen() override {}
  void write(std::string_view text) override { line_ += text; }
  void writeLine(std::string_view text) override {
    line_ += text;
    if (!line_.empty()) last_ = line_;
    if (line_.starts_with("!  ")) errors_ += (errors_.empty() ? "" : "; ") + line_.substr(3);
    line_.clear();
  }
  void carriageReturn() override { line_.clear(); }
  void clearToEndOfLine() override {}

 private:
  uint8_t attribute_ = 7;
  std::string line_;
  std::string last_;
  std::string errors_;
};

// keltomsg writes nothing into Kelto's activity log.
class NoLog : public ActivityLog {
 public:
  void logLine(std::string_view) override {}
  void logBlankLine() override {}
  bool logWritten() const override { return false; }
};

// The system as it is, except that a run-time stop of the configuration
// read ends keltomsg through its own exit routine, with the stop's text.
class StopThroughKeltomsg : public System {
 public:
  StopThroughKeltomsg(System& system, const KeptLines& screen, TextOutput& out, TextOutput& err)
      : system_(system), screen_(screen), out_(out), err_(err) {}

  std::string getEnv(std::string_view name) override { return system_.getEnv(name); }
  std::string programPath() override { return system_.programPath(); }
  ClockReading now() override { return system_.now(); }
  void sleepMs(uint32_t ms) override { system_.sleepMs(ms); }
  [[noreturn]] void exitProcess(int) override {
    err_.write("keltomsg: " + screen_.lastLine() + "\n");
    exitKeltomsg(system_, out_, err_, kExitFailed);
  }

 private:
  System& system_;
  const KeptLines& screen_;
  TextOutput& out_;
  TextOutput& err_;
};

}  // namespace

bool areaFromConfig(Platform& platform, TextOutput& out, TextOutput& err, const std::string& path,
                    std::string& areaId, std::string& error) {
  KeptLines screen;
  StopThroughKeltomsg system(platform.system, screen, out, err);
  Platform reading{platform.files, system, screen, platform.keyboard};
  NoLog log;

  RunOptions options;
  options.altConfigPath = ShortText(path);
  RunEnvironment environment;
  environment.nodeId = ShortText(platform.system.getEnv("TASK"));
  if (environment.nodeId.empty()) environment.nodeId = ShortText(platform.system.getEnv("NODE"));
  ProgramConfig config;
  if (path.size() > ShortText::kMaxLength) {
    error = "the path of the configuration is longer than 255 characters";
    return false;
  }
  if (!readProgramConfig(reading, log, options, environment, config)) {
    // "<path> not found, or corrupt...; Reason: ...", as Kelto shows it.
    error = screen.errorText();
    return false;
  }
  areaId = vipReportTexts(options, environment, config).areaId.str();
  return true;
}

}  // namespace kelto

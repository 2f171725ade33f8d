// A screen that shows nothing: for a run whose standard output carries
// something else (kelto --json). It keeps the attribute, as a screen does.
#ifndef KELTO_PLATFORM_SILENT_SCREEN_H_
#define KELTO_PLATFORM_SILENT_SCREEN_H_

#include "platform/platform.h"

namespace kelto {

class SilentScreen : public Screen {
 public:
  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  uint8_t startupAttribute() const override { return kStartupAttribute; }
  void setWindow(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void clearScreen() override {}
  void write(std::string_view) override {}
  void writeLine(std::string_view) override {}
  void carriageReturn() override {}
  void clearToEndOfLine() override {}

  static constexpr uint8_t kStartupAttribute = 7;

 private:
  uint8_t attribute_ = kStartupAttribute;
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_SILENT_SCREEN_H_

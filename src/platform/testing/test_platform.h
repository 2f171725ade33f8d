// A whole Platform for tests: real files in the test's own directories, seen
// through FaultyFiles; a FakeSystem, a RecordingScreen and a
// ScriptedKeyboard. Drive letters map through the FakeSystem's environment
// (KELTO_DRIVE_X), so a test maps C: with
//   test.system.setEnv("KELTO_DRIVE_C", scratch.path());
// Keyboard delays move the fake clock on.
#ifndef KELTO_PLATFORM_TESTING_TEST_PLATFORM_H_
#define KELTO_PLATFORM_TESTING_TEST_PLATFORM_H_

#include <string>

#include "platform/platform.h"
#include "platform/posix_files.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/faulty_files.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto::testing {

struct TestPlatform {
  TestPlatform() { keyboard.attachClock(&system); }
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  FakeSystem system;
  PosixFiles realFiles{
      [this](char drive) { return system.getEnv(std::string("KELTO_DRIVE_") + drive); }};
  FaultyFiles files{realFiles};
  RecordingScreen screen;
  ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_TEST_PLATFORM_H_

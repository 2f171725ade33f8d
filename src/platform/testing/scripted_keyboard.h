// A keyboard that plays scripted keys and never blocks.
//
// keyPressed is true while scripted keys remain; readKey hands them out in
// order and returns kEndOfInput once they have run out, like a pipe that has
// ended. Delays return at once and are recorded (and move a FakeSystem's
// clock on when one is attached); tones are recorded.
#ifndef KELTO_PLATFORM_TESTING_SCRIPTED_KEYBOARD_H_
#define KELTO_PLATFORM_TESTING_SCRIPTED_KEYBOARD_H_

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/fake_system.h"

namespace kelto::testing {

class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::string_view keys = {}) { addKeys(keys); }

  void addKeys(std::string_view keys);
  void addKey(int key) { keys_.push_back(key); }
  size_t keysLeft() const { return keys_.size(); }
  // Delays move this clock on as well.
  void attachClock(FakeSystem* clock) { clock_ = clock; }

  // Every delay so far, and their sum.
  const std::vector<uint32_t>& delays() const { return delays_; }
  uint64_t delayedMs() const;
  // The frequency of every toneOn so far, and the number of toneOffs.
  const std::vector<uint16_t>& tones() const { return tones_; }
  int toneOffs() const { return toneOffs_; }
  bool toneSounding() const { return sounding_; }

  bool keyPressed() override { return !keys_.empty(); }
  int readKey() override;
  void delayMs(uint32_t ms) override;
  void toneOn(uint16_t frequency) override;
  void toneOff() override;

 private:
  std::deque<int> keys_;
  FakeSystem* clock_ = nullptr;
  std::vector<uint32_t> delays_;
  std::vector<uint16_t> tones_;
  int toneOffs_ = 0;
  bool sounding_ = false;
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_SCRIPTED_KEYBOARD_H_

/*
 * Plays keys from a queue and records delays and tones without waiting or sounding.
 */
#include "platform/testing/scripted_keyboard.h"

namespace kelto::testing {

void ScriptedKeyboard::addKeys(std::string_view keys) {
  // The cast keeps high bytes positive: 0xE1 is queued as 225, not as -31 where char is signed.
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
}

uint64_t ScriptedKeyboard::delayedMs() const {
  // Summed in 64 bits, so many long delays don't wrap.
  uint64_t total = 0;
  for (uint32_t ms : delays_) total += ms;
  return total;
}

int ScriptedKeyboard::readKey() {
  if (keys_.empty()) return kEndOfInput;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedKeyboard::delayMs(uint32_t ms) {
  delays_.push_back(ms);
  if (clock_) clock_->advanceMs(ms);
}

void ScriptedKeyboard::toneOn(uint16_t frequency) {
  tones_.push_back(frequency);
  sounding_ = true;
}

void ScriptedKeyboard::toneOff() {
  ++toneOffs_;
  sounding_ = false;
}

}  // namespace kelto::testing

// The keyboard on Linux: a terminal in raw mode, or the bytes of a pipe.
//
// On a terminal the first key test or read switches it to raw input without
// echo (restored at every ending, see terminal.h); keys are the bytes the
// terminal sends. When standard input is not a terminal its bytes are the
// keys; once it has ended no key is waiting and readKey returns kEndOfInput
// at once, so a script can drive the program through a pipe without ever
// hanging it. A job in the background of its terminal has no keyboard: no
// key is waiting and readKey returns kEndOfInput (reading would stop it).
//
// A terminal has no speaker: toneOn writes one BEL to the output when it is
// a terminal (nothing otherwise), toneOff is silent.
#ifndef KELTO_PLATFORM_POSIX_KEYBOARD_H_
#define KELTO_PLATFORM_POSIX_KEYBOARD_H_

#include "platform/platform.h"

namespace kelto {

class PosixKeyboard : public Keyboard {
 public:
  explicit PosixKeyboard(int inputFd = 0, int outputFd = 1);

  bool keyPressed() override;
  int readKey() override;
  void delayMs(uint32_t ms) override;
  void toneOn(uint16_t frequency) override;
  void toneOff() override;

 private:
  void prepare();

  int input_;
  int output_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  bool prepared_ = false;
  bool ended_ = false;
  int pending_ = -1;  // a key read by keyPressed, not yet handed out
  bool toneSounding_ = false;
};

// Waits `ms` milliseconds (resuming after signals).
void sleepMilliseconds(uint32_t ms);

}  // namespace kelto

#endif  // KELTO_PLATFORM_POSIX_KEYBOARD_H_

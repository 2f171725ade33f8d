// The keyboard on Linux: a terminal in raw mode, or the bytes of a pipe.
//
// On a terminal the first key test or read switches it to raw input without
// echo (restored at every ending, see terminal.h); keys are the bytes the
// terminal sends, Enter is 13 as on the PC, and the escape sequences of
// cursor, editing and function keys (and Alt with a letter or digit) come
// as the PC keyboard gives them: 0, then the key's scan code (Right arrow
// 0 77, F1 0 59, Alt-C 0 46; a sequence not known here 0 0), so that one
// key press never turns into several ordinary keys. An ESC with nothing
// behind it within a moment is the Esc key, 27. With a UTF-8 locale a
// character typed as several bytes is one key, its code page 437 code ('?'
// when the PC has no such character). When standard input is not a terminal its bytes are the
// keys; once it has ended no key is waiting and readKey returns kEndOfInput
// at once, so a script can drive the program through a pipe without ever
// hanging it. A job in the background of its terminal has no keyboard: no
// key is waiting and readKey returns kEndOfInput (reading would stop it).
//
// Every key test, key read, delay and tone first writes out the screen's
// queued text (terminal.h), so that what the program waits after is shown.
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
  // One byte from the input, waiting at most `timeoutMs` (-1: as long as it
  // takes); false when none came or input has ended.
  bool nextByte(int timeoutMs, unsigned char* byte);
  // The key that a byte read from the input starts: on a terminal an ESC
  // may begin a sequence, which is read here and queued as 0 and a scan
  // code.
  int keyFrom(unsigned char byte);
  // The code page 437 code of the UTF-8 character that `lead` begins.
  int characterFrom(unsigned char lead);
  void queue(int key);

  int input_;
  int output_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  bool utf8_;  // the terminal sends UTF-8
  bool ended_ = false;
  // Keys read from the input but not yet handed out, oldest first.
  int queued_[2] = {0, 0};
  int queuedCount_ = 0;
  bool toneSounding_ = false;
};

// Waits `ms` milliseconds (resuming after signals).
void sleepMilliseconds(uint32_t ms);

}  // namespace kelto

#endif  // KELTO_PLATFORM_POSIX_KEYBOARD_H_

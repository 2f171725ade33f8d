#include "platform/posix_keyboard.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace kelto {

void sleepMilliseconds(uint32_t ms) {
  struct timespec left;
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

PosixKeyboard::PosixKeyboard(int inputFd, int outputFd)
    : input_(inputFd),
      output_(outputFd),
      inputIsTerminal_(isatty(inputFd) != 0),
      outputIsTerminal_(isatty(outputFd) != 0) {}

void PosixKeyboard::prepare() {
  if (prepared_) return;
  prepared_ = true;
  if (inputIsTerminal_) enterRawTerminalInput(input_);
}

bool PosixKeyboard::keyPressed() {
  if (pending_ >= 0) return true;
  if (ended_) return false;
  if (inputIsTerminal_ && terminalInBackground(input_)) return false;
  prepare();
  struct pollfd waiting = {input_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  unsigned char byte;
  ssize_t n;
  do {
    n = ::read(input_, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) {
    pending_ = byte;
    return true;
  }
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
  return false;
}

int PosixKeyboard::readKey() {
  if (pending_ >= 0) {
    int key = pending_;
    pending_ = -1;
    return key;
  }
  if (ended_) return kEndOfInput;
  // A job in the background has no keyboard; waiting would stop it.
  if (inputIsTerminal_ && terminalInBackground(input_)) return kEndOfInput;
  prepare();
  unsigned char byte;
  ssize_t n;
  do {
    n = ::read(input_, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return byte;
  ended_ = true;
  return kEndOfInput;
}

void PosixKeyboard::delayMs(uint32_t ms) { sleepMilliseconds(ms); }

void PosixKeyboard::toneOn(uint16_t frequency) {
  (void)frequency;
  if (toneSounding_) return;
  toneSounding_ = true;
  if (!outputIsTerminal_) return;
  ssize_t n;
  do {
    n = ::write(output_, "\a", 1);
  } while (n < 0 && errno == EINTR);
}

void PosixKeyboard::toneOff() { toneSounding_ = false; }

}  // namespace kelto

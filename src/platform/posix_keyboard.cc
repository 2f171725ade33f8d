#include "platform/posix_keyboard.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/posix_screen.h"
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
      outputIsTerminal_(isatty(outputFd) != 0),
      utf8_(inputIsTerminal_ && localeIsUtf8()) {}

// Raw input is set again when it has been given back in the meantime (a
// stop by Ctrl-Z restores the terminal's own settings).
void PosixKeyboard::prepare() {
  if (inputIsTerminal_) enterRawTerminalInput(input_);
}

namespace {

constexpr unsigned char kEsc = 27;
// How long the rest of an escape sequence may take to arrive behind its ESC.
// A terminal sends a key's sequence in one piece; an ESC followed by
// nothing for this long is the Esc key itself.
constexpr int kSequenceWaitMs = 60;
// No key's sequence is longer; a longer one is not waited for.
constexpr int kLongestSequence = 16;

// PC scan codes of Alt with a letter (a..z) and a digit (1..9, 0).
constexpr unsigned char kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The scan code of a cursor or keypad key by the final byte of its sequence
// (ESC [ A, ESC O A), 0 when unknown.
unsigned char scanOfFinal(unsigned char final) {
  switch (final) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'E': return 76;  // keypad 5
    case 'F': return 79;  // End
    case 'H': return 71;  // Home
    case 'P': return 59;  // F1
    case 'Q': return 60;  // F2
    case 'R': return 61;  // F3
    case 'S': return 62;  // F4
    case 'Z': return 15;  // Shift-Tab
    default: return 0;
  }
}

// The scan code of an ESC [ n ~ key, 0 when unknown.
unsigned char scanOfNumber(int n) {
  switch (n) {
    case 1:
    case 7: return 71;  // Home
    case 2: return 82;  // Insert
    case 3: return 83;  // Delete
    case 4:
    case 8: return 79;  // End
    case 5: return 73;  // Page Up
    case 6: return 81;  // Page Down
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<unsigned char>(59 + n - 11);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<unsigned char>(64 + n - 17);  // F6-F10
    case 23: return 133;                                      // F11
    case 24: return 134;                                      // F12
    default: return 0;
  }
}

}  // namespace

void PosixKeyboard::queue(int key) {
  if (queuedCount_ < 2) queued_[queuedCount_++] = key;
}

bool PosixKeyboard::nextByte(int timeoutMs, unsigned char* byte) {
  if (ended_) return false;
  if (timeoutMs >= 0) {
    struct pollfd waiting = {input_, POLLIN, 0};
    int ready;
    do {
      ready = poll(&waiting, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
  }
  ssize_t n;
  for (;;) {
    n = ::read(input_, byte, 1);
    if (n >= 0 || errno != EINTR) break;
    // Interrupted, perhaps by a stop and a continue: a job continued in the
    // background has no keyboard; in the foreground the input is raw again.
    if (inputIsTerminal_ && terminalInBackground(input_)) return false;
    prepare();
  }
  if (n == 1) return true;
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
  return false;
}

int PosixKeyboard::characterFrom(unsigned char lead) {
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  std::string character(1, static_cast<char>(lead));
  for (int i = 1; i < length; ++i) {
    unsigned char next;
    if (!nextByte(kSequenceWaitMs, &next)) return '?';
    if ((next & 0xC0) != 0x80) {
      queue(next);
      return '?';
    }
    character += static_cast<char>(next);
  }
  for (int code = 1; code < 256; ++code) {
    if (cp437ToUtf8(static_cast<uint8_t>(code)) == character) return code;
  }
  return '?';
}

int PosixKeyboard::keyFrom(unsigned char byte) {
  if (utf8_ && byte >= 0xC2 && byte <= 0xF4) return characterFrom(byte);
  if (!inputIsTerminal_ || byte != kEsc) return byte;
  unsigned char next;
  if (!nextByte(kSequenceWaitMs, &next)) return kEsc;
  if (next >= 'a' && next <= 'z') {
    queue(kAltLetter[next - 'a']);
    return 0;
  }
  if (next >= '0' && next <= '9') {
    queue(next == '0' ? 129 : 120 + (next - '1'));
    return 0;
  }
  if (next != '[' && next != 'O') {
    // Not a key's sequence: the Esc key, then whatever followed it.
    queue(next);
    return kEsc;
  }
  // ESC O <final>, ESC [ <parameters> <final>, or the Linux console's
  // ESC [ [ <letter> for F1-F5.
  unsigned char scan = 0;
  int first = -1;          // the first parameter, which names the key
  bool firstDone = false;  // a modifier may follow after ';'
  bool consoleFunction = false;
  for (int length = 0; length < kLongestSequence; ++length) {
    unsigned char c;
    if (!nextByte(kSequenceWaitMs, &c)) break;
    if (next == '[' && length == 0 && c == '[') {
      consoleFunction = true;
      continue;
    }
    if (consoleFunction) {
      if (c >= 'A' && c <= 'E') scan = static_cast<unsigned char>(59 + (c - 'A'));
      break;
    }
    if (next == '[' && c >= 0x20 && c <= 0x3F) {
      if (c == ';') {
        firstDone = true;
      } else if (c >= '0' && c <= '9' && !firstDone && first < 1000) {
        first = (first < 0 ? 0 : first * 10) + (c - '0');
      }
      continue;
    }
    scan = c == '~' ? scanOfNumber(first) : scanOfFinal(c);
    break;
  }
  queue(scan);
  return 0;
}

// Every wait for the user (a key test in a pause loop, a key read, a delay)
// first puts the screen's queued text out, so that the prompt shows.
bool PosixKeyboard::keyPressed() {
  flushTerminalOutput();
  if (queuedCount_ > 0) return true;
  if (ended_) return false;
  if (inputIsTerminal_ && terminalInBackground(input_)) return false;
  prepare();
  unsigned char byte;
  if (!nextByte(0, &byte)) return false;
  const int key = keyFrom(byte);
  // The key goes in front of anything its sequence queued.
  if (queuedCount_ > 0) {
    queued_[1] = queued_[0];
    queued_[0] = key;
    queuedCount_ = 2;
  } else {
    queue(key);
  }
  return true;
}

int PosixKeyboard::readKey() {
  flushTerminalOutput();
  if (queuedCount_ > 0) {
    const int key = queued_[0];
    queued_[0] = queued_[1];
    --queuedCount_;
    return key;
  }
  if (ended_) return kEndOfInput;
  // A job in the background has no keyboard; waiting would stop it.
  if (inputIsTerminal_ && terminalInBackground(input_)) return kEndOfInput;
  prepare();
  unsigned char byte;
  if (!nextByte(-1, &byte)) return kEndOfInput;
  return keyFrom(byte);
}

void PosixKeyboard::delayMs(uint32_t ms) {
  flushTerminalOutput();
  sleepMilliseconds(ms);
}

void PosixKeyboard::toneOn(uint16_t frequency) {
  (void)frequency;
  if (toneSounding_) return;
  toneSounding_ = true;
  if (!outputIsTerminal_) return;
  flushTerminalOutput();  // the bell after the text before it
  ssize_t n;
  do {
    n = ::write(output_, "\a", 1);
  } while (n < 0 && errno == EINTR);
}

void PosixKeyboard::toneOff() { toneSounding_ = false; }

}  // namespace kelto

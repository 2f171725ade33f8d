// Plain text output for command-line programs (keltomsg): standard output
// or standard error as a stream of bytes, without the attributes, windows
// and status lines of the Screen, and what such a program needs to know of
// the terminal behind it.
#ifndef KELTO_PLATFORM_TEXT_OUTPUT_H_
#define KELTO_PLATFORM_TEXT_OUTPUT_H_

#include <string_view>

#include "platform/status.h"

namespace kelto {

class TextOutput {
 public:
  virtual ~TextOutput() = default;

  // Appends the bytes as they are; they are handed on by flush at the
  // latest.
  virtual void write(std::string_view bytes) = 0;
  // Hands on everything written so far. 0, or the code of the write that
  // failed (the reader has gone away, the disk is full); after a failure
  // the rest is dropped and flush keeps answering that code.
  virtual Status flush() = 0;

  // The width of the terminal the output goes to, in columns; 0 when it
  // goes to no terminal (a pipe, a file).
  virtual int terminalColumns() = 0;
  // True when the locale from the environment uses UTF-8.
  virtual bool localeUtf8() = 0;
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_TEXT_OUTPUT_H_

// BackwardReader: reads a text file from its last line towards its first.
//
// The BBS log grows for months and the call that matters is at its end, so
// the reader loads fixed-size blocks from the end of the file backwards and
// touches only the tail, however large the file is. One block buffer per
// reader; no other memory is used while reading.
//
// Failures are not reported: the reader keeps the code of a failed file
// operation in one error shared by all readers (readerError). While it is
// not 0 every operation except atStart and takeReaderError does nothing; the
// caller collects and clears it with takeReaderError after each step.
//
//   BackwardReader reader;
//   assignReader(reader, files, path);      check takeReaderError()
//   openReader(reader, 1024);               check takeReaderError()
//   while (!atStart(reader)) {
//     ShortText line = readPrevLine(reader); check takeReaderError()
//   }
//   closeReader(reader);                    check takeReaderError()
#ifndef KELTO_DETECT_BACKWARD_READER_H_
#define KELTO_DETECT_BACKWARD_READER_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "shared/short_text.h"

namespace kelto {

// The error of a block buffer that cannot be allocated.
inline constexpr uint16_t kReaderNoMemory = 203;
// Smallest block size; smaller requests are raised to it.
inline constexpr uint16_t kMinReaderBlock = 128;
// Longest line handed out; the start of a longer line is dropped.
inline constexpr size_t kMaxReaderLine = 254;

struct BackwardReader {
  BackwardReader() = default;
  ~BackwardReader();  // closes the file if still open, ignoring the result
  BackwardReader(const BackwardReader&) = delete;
  BackwardReader& operator=(const BackwardReader&) = delete;

  Files* files = nullptr;
  ShortText path;
  FileHandle handle = kNoHandle;
  // Offset at which the most recently loaded block begins; the file's size
  // before the first load. 64 bits, so that logs beyond 2 GiB read as well.
  int64_t position = 0;
  std::unique_ptr<uint8_t[]> buffer;
  uint16_t bufferSize = 0;
  uint16_t bytesLoaded = 0;  // text bytes of the block (end-of-file marks dropped)
  uint16_t remaining = 0;    // bytes of the block not yet handed out, from its end
};

// Binds the reader to `path`, opened later through `files`. Always succeeds
// (a bad path shows at openReader).
void assignReader(BackwardReader& reader, Files& files, std::string_view path);

// Opens the file (read only, deny-none),
// positions at its end and allocates a buffer of `blockSize` bytes (at least
// kMinReaderBlock). Leaves the system's code in readerError when the open or
// seek fails (2 for a missing file), kReaderNoMemory when the buffer cannot
// be had.
void openReader(BackwardReader& reader, uint16_t blockSize);

// True when every character of the file has been handed out (also for an
// empty file, and for a reader that was never opened).
bool atStart(const BackwardReader& reader);

// The line before the current point, without its line end; empty text when
// nothing can be read or an error is pending. A line longer than
// kMaxReaderLine comes back as its last kMaxReaderLine characters. Ctrl-Z
// bytes at the end of every loaded block are dropped. A line ends in CR LF,
// in LF alone or in CR alone, in any mix, so a log written with any of them
// reads line by line alike. The start of the file counts as a line end.
ShortText readPrevLine(BackwardReader& reader);

// Closes the file; readerError := the close's code (103 when it was not
// open). The buffer is released when the close succeeded.
void closeReader(BackwardReader& reader);

// Returns readerError and sets it to 0.
uint16_t takeReaderError();

}  // namespace kelto

#endif  // KELTO_DETECT_BACKWARD_READER_H_

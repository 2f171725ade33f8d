// BufferedFile: byte-addressed random access to one file through a single
// in-memory window with write-back.
//
// A file written as a stream of small pieces (a two-byte header field at a
// fixed offset, text one character at a time) reaches the disk in a few
// block writes. Callers use seekTo followed by readBytes or writeBytes; after
// either, the position stands just behind the bytes moved. Every operation
// is virtual, so a derived type may replace any of them; they call each
// other through the same dispatch.
//
// Failures are reported as false; errorCode() then holds the code of the
// failing step. A failed write-back keeps the data dirty and the window where
// it is, so the next closeFile or move of the window tries again, and a
// closeFile that could not write back leaves the file open.
//
// Seeking alone never changes the file: a seek past the end only sets the
// position, and a write there fills the gap with zero bytes. A file that
// another program cuts shorter is believed as soon as a load meets its end,
// so reads end there and writes append.
#ifndef KELTO_SHARED_BUFFERED_FILE_H_
#define KELTO_SHARED_BUFFERED_FILE_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "shared/shared_file.h"

namespace kelto {

class BufferedFile {
 public:
  // Allocates a buffer of `bufferSize` bytes. When that fails (or the size
  // is 0), hasBuffer() is false and openFile always fails.
  BufferedFile(Files& files, uint16_t bufferSize);
  // Closes the file if open (the result is not looked at).
  virtual ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens `path` with the open mode given, creating an empty file first when
  // there is none. The window starts empty at offset 0. True when open.
  virtual bool openFile(std::string_view path, uint8_t mode);
  // Opens `path` like openFile, but only when the file is there: a missing
  // file is not created (false, errorCode() 2), so a reader never brings
  // back a file that another program has just deleted.
  virtual bool openExistingFile(std::string_view path, uint8_t mode);
  // Writes back and closes. False when either fails: after a failed
  // write-back the file stays open (and dirty) for another try; after a
  // failed close the handle is gone and the object is closed.
  virtual bool closeFile();
  // Copies up to `count` bytes from the position on into `dest`, stopping at
  // the end of the file; `got` tells how many came. True unless a step failed.
  virtual bool readBytes(void* dest, uint16_t count, uint16_t& got);
  // Copies `count` bytes into the file at the position, growing the file when
  // the position is at or past its end.
  virtual bool writeBytes(const void* src, uint16_t count);
  // Sets the position; false when the file is not open or a write-back that
  // the move needed failed.
  virtual bool seekTo(int32_t position);
  // Writes the window back to the file.
  virtual bool flushBuffer();
  // Loads the window from the file (writing back dirty bytes first).
  virtual bool fillBuffer();
  // The file's length as the system reports it; -1 when it cannot tell.
  virtual int32_t querySize();
  // The position.
  virtual int32_t tell();

  bool hasBuffer() const { return buffer_ != nullptr; }
  bool isOpen() const { return open_; }
  bool isDirty() const { return dirty_; }
  // The length the object believes the file has.
  int32_t knownSize() const { return knownSize_; }
  // The code of the last failing step (0 = none since the last success).
  uint16_t errorCode() const { return errorCode_; }

 protected:
  SharedFile file_;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t windowStart_ = 0;
  int32_t bufferSize_ = 0;
  uint16_t windowCount_ = 0;
  int32_t knownSize_ = 0;
  bool dirty_ = false;
  bool open_ = false;
  int32_t position_ = 0;
  uint16_t errorCode_ = 0;

 private:
  // Opens the existing file and sets up the empty window at offset 0.
  bool openExisting(std::string_view path, uint8_t mode);
};

}  // namespace kelto

#endif  // KELTO_SHARED_BUFFERED_FILE_H_

#include "detect/backward_reader.h"

#include <new>

#include "shared/control_chars.h"

namespace kelto {

namespace {

// Shared by every reader, as the callers expect one code to collect.
uint16_t readerError = 0;

// The character before the current point. The start of the file, and a block
// that held nothing but end-of-file marks, read as a line feed. On a failed
// seek or read the error is left in readerError and the result means nothing.
uint8_t readPrevChar(BackwardReader& reader) {
  if (reader.remaining == 0) {
    if (reader.position <= 0) return kLf;
    int64_t count = reader.bufferSize;
    reader.position -= count;
    if (reader.position < 0) {
      count += reader.position;
      reader.position = 0;
    }
    Result<uint64_t> seeked = reader.files->seek(reader.handle, reader.position, SeekFrom::kStart);
    if (!seeked.ok()) {
      readerError = seeked.code();
      return kLf;
    }
    Result<uint32_t> got =
        reader.files->read(reader.handle, reader.buffer.get(), static_cast<uint32_t>(count));
    if (!got.ok()) {
      readerError = got.code();
      return kLf;
    }
    uint32_t loaded = *got;
    if (loaded > reader.bufferSize) loaded = reader.bufferSize;
    while (loaded > 0 && reader.buffer[loaded - 1] == kCtrlZ) --loaded;
    reader.bytesLoaded = static_cast<uint16_t>(loaded);
    reader.remaining = reader.bytesLoaded;
    if (reader.remaining == 0) return kLf;
  }
  --reader.remaining;
  return reader.buffer[reader.remaining];
}

// Takes the character before the current point when it is a carriage
// return, and leaves any other where it is.
void takePrevCarriageReturn(BackwardReader& reader) {
  if (reader.position <= 0 && reader.remaining == 0) return;
  const uint8_t c = readPrevChar(reader);
  if (readerError != 0 || c == kCr) return;
  // Handed out from the block (perhaps one just loaded): give it back. A
  // block of end-of-file marks alone handed out nothing.
  if (reader.remaining < reader.bytesLoaded) ++reader.remaining;
}

}  // namespace

BackwardReader::~BackwardReader() {
  if (handle != kNoHandle && files != nullptr) files->close(handle).ignore();
}

void assignReader(BackwardReader& reader, Files& files, std::string_view path) {
  if (readerError != 0) return;
  if (reader.handle != kNoHandle) {
    reader.files->close(reader.handle).ignore();
    reader.handle = kNoHandle;
  }
  reader.files = &files;
  reader.path = ShortText(path);
  reader.position = 0;
  reader.buffer.reset();
  reader.bufferSize = 0;
  reader.bytesLoaded = 0;
  reader.remaining = 0;
}

void openReader(BackwardReader& reader, uint16_t blockSize) {
  if (readerError != 0) return;
  if (reader.files == nullptr) {
    readerError = errc::kFileNotAssigned;
    return;
  }
  Result<FileHandle> opened = reader.files->open(reader.path, kModeReadDenyNone);  // only read
  if (!opened.ok()) {
    readerError = opened.code();
    return;
  }
  reader.handle = *opened;
  Result<uint64_t> end = reader.files->seek(reader.handle, 0, SeekFrom::kEnd);
  if (!end.ok()) {
    readerError = end.code();
    return;
  }
  reader.position = static_cast<int64_t>(*end);
  if (blockSize < kMinReaderBlock) blockSize = kMinReaderBlock;
  reader.buffer.reset(new (std::nothrow) uint8_t[blockSize]);
  if (!reader.buffer) {
    readerError = kReaderNoMemory;
    return;
  }
  reader.bufferSize = blockSize;
  reader.bytesLoaded = 0;
  reader.remaining = 0;
}

bool atStart(const BackwardReader& reader) { return reader.position <= 0 && reader.remaining == 0; }

ShortText readPrevLine(BackwardReader& reader) {
  if (readerError != 0 || atStart(reader)) return ShortText();
  if (!reader.buffer) {
    readerError = errc::kFileNotOpen;
    return ShortText();
  }
  // Characters arrive last first; the area is filled from its end.
  char area[kMaxReaderLine];
  size_t first = kMaxReaderLine;
  for (;;) {
    const uint8_t c = readPrevChar(reader);
    if (readerError != 0) return ShortText();
    // A line ends in CR LF, in LF alone or in CR alone. Read backwards, a
    // CR met here is one that no LF follows.
    if (c == kLf) {
      takePrevCarriageReturn(reader);
      break;
    }
    if (c == kCr) break;
    if (first > 0) area[--first] = static_cast<char>(c);
  }
  return ShortText(std::string_view(area + first, kMaxReaderLine - first));
}

void closeReader(BackwardReader& reader) {
  if (readerError != 0) return;
  if (reader.handle == kNoHandle || reader.files == nullptr) {
    readerError = errc::kFileNotOpen;
    return;
  }
  Status closed = reader.files->close(reader.handle);
  reader.handle = kNoHandle;
  readerError = closed.code();
  if (closed.ok()) reader.buffer.reset();
}

uint16_t takeReaderError() {
  const uint16_t code = readerError;
  readerError = 0;
  return code;
}

}  // namespace kelto

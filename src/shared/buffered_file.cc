#include "shared/buffered_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace kelto {

BufferedFile::BufferedFile(Files& files, uint16_t bufferSize)
    : file_(files),
      buffer_(bufferSize > 0 ? new (std::nothrow) uint8_t[bufferSize] : nullptr),
      bufferSize_(buffer_ ? bufferSize : 0) {}

BufferedFile::~BufferedFile() {
  // Runs the base closeFile: a derived type's override is already gone here.
  if (open_) BufferedFile::closeFile();
}

bool BufferedFile::openFile(std::string_view path, uint8_t mode) {
  errorCode_ = 0;
  if (!hasBuffer()) {
    errorCode_ = errc::kNotEnoughMemory;
    return false;
  }
  if (open_ && !closeFile()) return false;
  Files& files = *file_.files();
  if (!fileExists(files, path)) {
    uint16_t code = writeFileBlock(files, path, nullptr, 0);
    if (code != 0) {
      errorCode_ = code;
      return false;
    }
  }
  return openExisting(path, mode);
}

bool BufferedFile::openExistingFile(std::string_view path, uint8_t mode) {
  errorCode_ = 0;
  if (!hasBuffer()) {
    errorCode_ = errc::kNotEnoughMemory;
    return false;
  }
  if (open_ && !closeFile()) return false;
  return openExisting(path, mode);
}

bool BufferedFile::openExisting(std::string_view path, uint8_t mode) {
  bool opened = assignFile(file_, path);
  if (opened) {
    setOpenMode(mode);
    opened = openShared(file_, 1);
  }
  if (!opened) errorCode_ = lastFileError();
  open_ = opened;
  position_ = 0;
  windowStart_ = 0;
  windowCount_ = 0;
  dirty_ = false;
  knownSize_ = opened ? std::max<int32_t>(querySize(), 0) : 0;
  return open_;
}

bool BufferedFile::closeFile() {
  errorCode_ = 0;
  if (!open_) {
    errorCode_ = errc::kFileNotOpen;
    return false;
  }
  if (dirty_ && !flushBuffer()) return false;
  // The handle is given up even when the close reports an error, so the
  // object is closed either way.
  open_ = false;
  if (!closeShared(file_)) {
    errorCode_ = lastFileError();
    return false;
  }
  return true;
}

bool BufferedFile::seekTo(int32_t p) {
  if (!open_) {
    errorCode_ = errc::kFileNotOpen;
    return false;
  }
  if (p < 0) {
    errorCode_ = errc::kInvalidParameter;
    return false;
  }
  const int64_t start = windowStart_;
  const int64_t validEnd = start + windowCount_;
  // 1. Among the valid bytes.
  if (p >= start && p < validEnd) {
    position_ = p;
    return true;
  }
  // 2. In the window's free room at or past the end of the file. Only sound
  // while the valid bytes reach the end of the file; otherwise bytes of the
  // file that were never loaded would be taken as buffer contents, so such a
  // seek moves the window instead.
  if (p >= start && p < start + bufferSize_ - 1 && p >= knownSize_ && validEnd >= knownSize_) {
    // The position may stand beyond the valid bytes; a write there makes
    // the gap part of the window. A seek alone never changes the file.
    position_ = p;
    return true;
  }
  // 3. Move the window; nothing is read yet. Dirty bytes are written back
  // first, and when that fails the window stays where it is, so the data is
  // kept for the next try.
  if (dirty_) {
    if (windowCount_ > 0 && !flushBuffer()) return false;
    dirty_ = false;
  }
  windowStart_ = p;
  position_ = p;
  windowCount_ = 0;
  return true;
}

bool BufferedFile::flushBuffer() {
  errorCode_ = 0;
  if (!open_) {
    errorCode_ = errc::kFileNotOpen;
    return false;
  }
  if (windowCount_ == 0) {
    dirty_ = false;
    return true;
  }
  bool ok = seekFile(file_, static_cast<uint32_t>(windowStart_)) &&
            writeBlockShared(file_, buffer_.get(), windowCount_);
  if (!ok) {
    errorCode_ = lastFileError();
    return false;
  }
  knownSize_ = std::max<int32_t>(knownSize_, windowStart_ + windowCount_);
  dirty_ = false;
  return true;
}

bool BufferedFile::fillBuffer() {
  errorCode_ = 0;
  if (!open_) {
    errorCode_ = errc::kFileNotOpen;
    return false;
  }
  // Loading over dirty bytes that could not be written back would lose them.
  if (dirty_ && !flushBuffer()) return false;
  if (!seekFile(file_, static_cast<uint32_t>(windowStart_))) {
    errorCode_ = lastFileError();
    return false;
  }
  int32_t size = querySize();
  if (size < 0) {
    errorCode_ = lastFileError() != 0 ? lastFileError() : errc::kGeneralFailure;
    return false;
  }
  uint16_t got = 0;
  // The window never reaches past the last offset a 32-bit position can hold.
  const auto room = static_cast<uint16_t>(
      std::min<int64_t>(bufferSize_, static_cast<int64_t>(INT32_MAX) - windowStart_));
  if (size > windowStart_ && !readBlockShared(file_, buffer_.get(), room, got)) {
    windowCount_ = 0;
    errorCode_ = lastFileError();
    return false;
  }
  windowCount_ = got;
  // A file that ends inside the window is shorter than we believed (another
  // program may have cut it): believe the file, so that reads end and
  // writes append instead of waiting for bytes that are not there.
  if (got < bufferSize_) knownSize_ = std::min<int32_t>(knownSize_, windowStart_ + got);
  return true;
}

bool BufferedFile::readBytes(void* dest, uint16_t count, uint16_t& got) {
  errorCode_ = 0;
  got = 0;
  if (!open_) {
    errorCode_ = errc::kFileNotOpen;
    return false;
  }
  auto* out = static_cast<uint8_t*>(dest);
  bool ok = seekTo(position_);
  while (got < count && ok) {
    if (windowCount_ == 0) ok = fillBuffer();
    if (!ok) break;
    int32_t available = windowCount_ - (position_ - windowStart_);
    uint16_t n = static_cast<uint16_t>(std::min<int32_t>(count - got, std::max(available, 0)));
    std::memcpy(out + got, buffer_.get() + (position_ - windowStart_), n);
    got = static_cast<uint16_t>(got + n);
    ok = seekTo(position_ + n);
    if (position_ >= knownSize_) break;
    // Nothing came although the file goes on: end rather than spin.
    if (n == 0 && windowCount_ == 0) break;
  }
  return ok;
}

bool BufferedFile::writeBytes(const void* src, uint16_t count) {
  errorCode_ = 0;
  if (!open_) {
    errorCode_ = errc::kFileNotOpen;
    return false;
  }
  // Offsets are 32-bit signed: a write that would end beyond 2 GB is refused
  // before it stores anything.
  if (static_cast<int64_t>(position_) + count > INT32_MAX) {
    errorCode_ = errc::kInvalidParameter;
    return false;
  }
  const auto* in = static_cast<const uint8_t*>(src);
  uint16_t written = 0;
  bool ok = true;
  while (written < count && ok) {
    const int32_t remaining = count - written;
    const int32_t offset = position_ - windowStart_;
    if (position_ >= knownSize_) {
      // Appending: the window grows to hold the bytes; a gap between its
      // valid end and the position becomes zero bytes.
      if (offset + remaining > windowCount_) {
        if (offset > windowCount_)
          std::memset(buffer_.get() + windowCount_, 0, static_cast<size_t>(offset - windowCount_));
        windowCount_ = static_cast<uint16_t>(std::min(offset + remaining, bufferSize_));
      }
    }
    int32_t n = std::min(remaining, std::max(windowCount_ - offset, 0));
    if (n > 0) {
      std::memcpy(buffer_.get() + offset, in + written, static_cast<size_t>(n));
      written = static_cast<uint16_t>(written + n);
      dirty_ = true;
    }
    ok = seekTo(position_ + n);
    if (ok && windowCount_ == 0) {
      // The window has moved. When the rest covers only part of it, load the
      // file's bytes first; when it covers the whole window, reading would
      // be wasted.
      if (count - written < bufferSize_) {
        ok = fillBuffer();
      } else {
        windowCount_ = static_cast<uint16_t>(bufferSize_);
      }
    }
  }
  return ok;
}

int32_t BufferedFile::querySize() {
  Result<uint32_t> size = sharedFileSize(file_);
  if (!size.ok()) return -1;
  clearFileError();
  return static_cast<int32_t>(std::min<uint32_t>(*size, 0x7FFFFFFF));
}

int32_t BufferedFile::tell() { return position_; }

}  // namespace kelto

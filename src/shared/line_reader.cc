#include "shared/line_reader.h"

#include "shared/control_chars.h"

namespace kelto {

LineReader::LineReader(Files& files) : file_(files), buffer_(kBufferSize) {}

// The SharedFile closes a handle still open without touching lastFileError.
LineReader::~LineReader() = default;

bool LineReader::open(std::string_view path) {
  if (!assignFile(file_, path)) return false;
  setOpenMode(ModeReadDenyNone);
  if (!openShared(file_, 1)) return false;
  bufferOffset_ = 0;
  count_ = 0;
  ended_ = false;
  afterCarriage_ = false;
  fill();
  gotText_ = count_ > 0;
  return true;
}

void LineReader::fill() {
  bufferOffset_ += count_;
  uint16_t got = 0;
  // After a read error the file has ended for good: a later try must not
  // carry on behind the bytes that were lost. A block that came short was
  // the last one (a read gives fewer bytes only at the end of the file), so
  // the end is not asked after again.
  if (ended_ || !file_.isOpen() || !readBlockShared(file_, buffer_.data(), kBufferSize, got)) {
    ended_ = true;
    got = 0;
  } else if (got < kBufferSize) {
    ended_ = true;
  }
  count_ = got;
  nextIndex_ = 1;
}

int LineReader::nextByte() {
  if (nextIndex_ > count_) fill();
  if (count_ == 0) return kEndOfFile;
  uint8_t byte = buffer_[nextIndex_ - 1];
  ++nextIndex_;
  if (nextIndex_ > count_) fill();
  return byte;
}

ShortText LineReader::nextLine() {
  ShortText line;
  gotText_ = false;
  if (!file_.isOpen()) return line;
  for (;;) {
    int byte = nextByte();
    if (byte == kEndOfFile) return line;
    if (byte == kCtrlZ) continue;
    // CR LF is one line end; a lone CR or a lone LF is one as well, since
    // editors on Linux end lines with LF alone.
    const bool lineFeedOfCarriage = byte == kLf && afterCarriage_;
    afterCarriage_ = byte == kCr;
    if (lineFeedOfCarriage) continue;
    if (byte == kCr || byte == kLf) {
      gotText_ = true;
      return line;
    }
    line += static_cast<char>(byte);
    gotText_ = true;
    if (line.length() >= ShortText::kMaxLength) return line;
  }
}

bool LineReader::close() {
  if (!file_.isOpen()) return true;
  return closeShared(file_);
}

}  // namespace kelto

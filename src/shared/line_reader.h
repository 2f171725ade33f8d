// LineReader: reads a text file forward, line by line, 2048 bytes at a time.
//
//   LineReader reader(files);
//   if (!reader.open(path)) ...
//   for (ShortText line = reader.nextLine(); reader.hasText();
//        line = reader.nextLine()) ...
//   reader.close();
//
// Lines end at CR LF, at a lone CR or at a lone LF; 1Ah is dropped wherever
// it stands; a line longer than 255 characters is cut there and its rest
// begins the next line. A read error in mid-file is taken as the end of the
// file.
#ifndef KELTO_SHARED_LINE_READER_H_
#define KELTO_SHARED_LINE_READER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/shared_file.h"
#include "shared/short_text.h"

namespace kelto {

class LineReader {
 public:
  static constexpr uint16_t kBufferSize = 2048;

  explicit LineReader(Files& files);
  // Closes the file if still open, ignoring any error.
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the file read-only, deny-none, and loads the first block. False
  // when it cannot be opened (the code is in lastFileError()).
  bool open(std::string_view path);

  // The next line, without its carriage return. At the end of the file an
  // empty line with hasText() false.
  ShortText nextLine();

  // True when the last nextLine met any character or a carriage return.
  bool hasText() const { return gotText_; }

  // Closes the file; true when that raised no error.
  bool close();

 private:
  static constexpr int kEndOfFile = -1;

  void fill();
  // The next byte (0-255), or kEndOfFile once the file has run dry.
  int nextByte();

  SharedFile file_;
  std::vector<uint8_t> buffer_;
  uint16_t nextIndex_ = 1;  // 1-based index of the next byte
  uint16_t count_ = 0;      // valid bytes in the buffer; 0 at end of file
  uint32_t bufferOffset_ = 0;
  bool gotText_ = false;
  bool ended_ = false;          // a read failed or came short: no more to read
  bool afterCarriage_ = false;  // the last byte was CR: a LF next belongs to it
};

}  // namespace kelto

#endif  // KELTO_SHARED_LINE_READER_H_

#include "shared/text_lines.h"

#include <string>

namespace kelto {

Status forEachTextLine(Files& files, FileHandle handle,
                       const std::function<void(const ShortText&)>& onLine) {
  return forEachTextLine(files, handle, [&onLine](const ShortText& line, bool) { onLine(line); });
}

Status forEachTextLine(Files& files, FileHandle handle,
                       const std::function<void(const ShortText&, bool cut)>& onLine) {
  constexpr uint32_t kBlockSize = 2048;
  char block[kBlockSize];
  std::string line;
  bool pending = false;        // a line has begun (text or nothing yet after an end)
  bool afterCarriage = false;  // the last byte was CR: a following LF belongs to it
  bool cut = false;            // the line has lost characters past 255
  for (;;) {
    Result<uint32_t> got = files.read(handle, block, kBlockSize);
    if (!got.ok()) return got.status();
    if (*got == 0) break;
    // A block that came short is the last: a read gives fewer bytes only
    // at the end of the file.
    const bool last = *got < kBlockSize;
    for (uint32_t i = 0; i < *got; ++i) {
      const char c = block[i];
      if (c == '\n' && afterCarriage) {
        afterCarriage = false;
        continue;
      }
      afterCarriage = false;
      if (c == '\x1A') {
        if (pending) onLine(ShortText(line), cut);
        return Status();
      }
      if (c == '\r' || c == '\n') {
        onLine(ShortText(line), cut);
        line.clear();
        cut = false;
        pending = false;
        afterCarriage = c == '\r';
        continue;
      }
      pending = true;
      if (line.size() < ShortText::kMaxLength) {
        line.push_back(c);
      } else {
        cut = true;
      }
    }
    if (last) break;
  }
  if (pending) onLine(ShortText(line), cut);
  return Status();
}

}  // namespace kelto

// Feeds arbitrary bytes to the Hudson store as the files of a base, held in
// memory, and drives its read side as keltomsg does: list, show, check and
// boards, as text and as JSON; then saves two reports into the base as it
// is (fuzz/keltomsg_drive.h).
//
// Input: flags (1 byte), terminal columns (1), a message number to show
// (1), the lengths of MSGINFO.BBS, MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS and
// ECHOMAIL.BBS (2 bytes each), then their bytes and, as the rest,
// MSGTXT.BBS. The low two flag bits choose board 1 to 4; flag 04h makes the
// reports echomail; flag 80h pads or cuts MSGINFO.BBS to its 406 bytes, so
// that the base opens. The number to show is also the number of lines of
// each report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keltomsg_drive.h"
#include "platform/testing/memory_files.h"
#include "shared/coding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelto;
  if (size < 13) return 0;
  const uint8_t flags = data[0];
  const uint8_t columns = data[1];
  const uint8_t pick = data[2];
  std::string_view input(reinterpret_cast<const char*>(data) + 13, size - 13);

  using fuzzing::take;
  testing::MemoryFiles files;
  const std::string dir = "C:\\MB\\";
  const char* names[] = {"msginfo.bbs", "msghdr.bbs", "msgidx.bbs", "msgtoidx.bbs", "echomail.bbs"};
  for (int i = 0; i < 5; ++i)
    files.contents[dir + names[i]] = take(input, getLe16(data + 3 + 2 * i));
  if (files.contents[dir + "echomail.bbs"].empty()) files.contents.erase(dir + "echomail.bbs");
  files.contents[dir + "msgtxt.bbs"] = std::string(input);
  if (flags & 0x80) files.contents[dir + "msginfo.bbs"].resize(406, '\0');

  const std::string board = "00" + std::to_string((flags & 0x03) + 1);
  const std::string area = "H" + board + dir;
  fuzzing::driveKeltomsg(files, area, columns, pick);
  fuzzing::saveIntoDamaged(files, area, flags & 0x04 ? MailType::kEcho : MailType::kLocal, pick);
  return 0;
}

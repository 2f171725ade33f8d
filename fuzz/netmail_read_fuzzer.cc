// Feeds arbitrary bytes to the netmail directory as a handful of message
// files, held in memory, and drives its read side as keltomsg does: list,
// show and check, as text and as JSON; then saves two reports into the
// directory as it is (fuzz/keltomsg_drive.h).
//
// Input: terminal columns (1 byte), a message number to show (1), then
// files one after another, each a name choice (1 byte, from the table
// below), a length (2) and that many bytes (the last file takes what is
// left). At most eight files. The number to show is also the number of
// lines of each report; columns of 128 and more make the saves' work files
// named ones, as on a file system without unnamed files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keltomsg_drive.h"
#include "platform/testing/memory_files.h"
#include "shared/coding.h"

namespace {

using namespace kelto;

constexpr const char* kNames[] = {"1.MSG",  "2.msg",     "7.MSG",
                                  "7.msg",  "31999.MSG", "kelto-k3x9q2a7.tmp",
                                  "README", "0.MSG"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t columns = data[0];
  const uint8_t pick = data[1];
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  testing::MemoryFiles files;
  const std::string dir = "C:\\NET\\";
  for (int i = 0; i < 8 && input.size() >= 3; ++i) {
    const char* name = kNames[static_cast<uint8_t>(input[0]) % std::size(kNames)];
    const size_t length = std::min<size_t>(
        getLe16(reinterpret_cast<const uint8_t*>(input.data()) + 1), input.size() - 3);
    files.contents[dir + name] = std::string(input.substr(3, length));
    input.remove_prefix(3 + length);
  }
  if (files.contents.empty()) files.contents[dir + "1.MSG"] = std::string(input);

  fuzzing::driveKeltomsg(files, "F" + dir, columns, pick);
  files.namedWorkFiles = columns >= 128;
  fuzzing::saveIntoDamaged(files, "F" + dir, MailType::kNet, pick);
  return 0;
}

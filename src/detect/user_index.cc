/*
 * Decides whether a caller is known by comparing CRCs, not names: the name is trimmed, upper-cased
 * and hashed once, then compared with both values of each record until a match or the end of the
 * index. A failed open or read also answers true; only a failed read fills readError, which the
 * caller must test before using the answer.
 */
#include "detect/user_index.h"

#include <array>

#include "detect/text_rules.h"
#include "shared/coding.h"
#include "shared/crc32.h"
#include "shared/failure_reason.h"
#include "shared/screen_colours.h"

namespace kelto {

namespace {

// Records read per request: the index of a large board is read in a few
// calls rather than one per user.
constexpr size_t kRecordsPerRead = 512;

// The cast to uint8_t matters where char is signed: 84h would otherwise be negative and match no
// case.
char upperCaseNameChar(char c) {
  switch (static_cast<uint8_t>(c)) {
    case 0x84: return static_cast<char>(0x8E);
    case 0x82: return static_cast<char>(0x90);
    case 0x94: return static_cast<char>(0x99);
    case 0x81: return static_cast<char>(0x9A);
    default: break;
  }
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - ('a' - 'A'));
  return c;
}

}  // namespace

ShortText upperCaseName(std::string_view name) {
  ShortText result;
  for (char c : name.substr(0, ShortText::kMaxLength)) result += upperCaseNameChar(c);
  return result;
}

uint32_t userNameCrc(std::string_view name) {
  return crc32Bytes(upperCaseName(name).view(), kCrc32Start);
}

bool isInUserIndex(Platform& platform, ActivityLog& log, const RaConfig& raConfig,
                   std::string_view name, RuntimeError* readError) {
  const ShortText path = raConfig.userIndexDir + "\\usersidx.bbs";
  Result<FileHandle> opened = platform.files.open(path, kModeReadDenyNone);  // only read
  if (!opened.ok()) {
    platform.screen.setAttribute(kLightRed);
    platform.screen.writeLine("!  Error opening User Index - No Validation");
    log.logLine("Error opening User Index - No Validation");
    showFailureReason(platform.screen, log, failureReason(platform.files, path, opened.code()));
    platform.screen.setAttribute(kCyan);
    return true;
  }
  const FileHandle handle = *opened;
  const uint32_t crc = userNameCrc(trimBlanksAndControls(name));

  std::array<uint8_t, kRecordsPerRead * kUserIndexRecordSize> block;
  // A partial record at the end of the file is not a record.
  size_t carried = 0;
  for (;;) {
    // Reads behind the carried bytes, so a record split between two reads becomes whole. After
    // 4093 bytes, 511 records are compared and 5 bytes carried; the next read starts at offset 5
    // and asks for at most 4091.
    Result<uint32_t> got = platform.files.read(handle, block.data() + carried,
                                               static_cast<uint32_t>(block.size() - carried));
    if (!got.ok()) {
      platform.files.close(handle).ignore();
      *readError = {got.code(), "user index read", path.str()};
      return true;
    }
    const size_t available = carried + *got;
    const size_t records = available / kUserIndexRecordSize;
    for (size_t i = 0; i < records; ++i) {
      const uint8_t* record = block.data() + i * kUserIndexRecordSize;
      if (getLe32(record) == crc || getLe32(record + 4) == crc) {
        platform.files.close(handle).ignore();
        return true;
      }
    }
    // Only a read of 0 bytes ends the loop, a short one does not; up to 7 carried bytes are then
    // dropped.
    if (*got == 0) break;
    carried = available - records * kUserIndexRecordSize;
    for (size_t i = 0; i < carried; ++i) block[i] = block[records * kUserIndexRecordSize + i];
  }
  platform.files.close(handle).ignore();
  return false;
}

}  // namespace kelto

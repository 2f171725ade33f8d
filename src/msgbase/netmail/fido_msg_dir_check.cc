/*
 * Walks an opened netmail directory once, then its leftover work files, adding each defect to the
 * caller's problem list. Inside the loop the order matters: readHeader comes first, and the error
 * and length tests after it look at the state it leaves in the directory object.
 */
#include "msgbase/netmail/fido_msg_dir_check.h"

#include <string>

namespace kelto {

Status checkFidoMsgDir(FidoMsgDir& dir, CheckProblems& problems) {
  for (dir.seekFirst(0); dir.seekFound(); dir.seekNext()) {
    const auto number = static_cast<uint16_t>(dir.getMsgNumber());
    // Only a number that the scan met under several names costs a search.
    if (dir.namedTwice(number)) {
      const std::vector<ShortText> names = dir.fileNamesOf(number);
      if (names.size() > 1) {
        std::string all;
        // The names 7.MSG and 7.msg join into "7.MSG and 7.msg".
        for (const ShortText& name : names) all += (all.empty() ? "" : " and ") + name.str();
        addProblem(problems, describe("message ", number), describe(all, " are one name to DOS"));
      }
    }
    dir.readHeader();
    // A message sent and removed since the scan is no problem.
    if (dir.lastError() == FidoMsgDir::kNoSuchMessage) continue;
    const ShortText record = dir.messageFileName(number);
    // A short message passes this test so that the length check below reports it with its size,
    // not as unopenable.
    if (dir.lastError() != 0 && dir.lastError() != FidoMsgDir::kShortMessage) {
      addProblem(problems, record, "cannot be opened");
      continue;
    }
    // The text is examined only when the header is whole.
    if (dir.messageLength() < kFidoHeaderSize) {
      const auto length = static_cast<uint32_t>(dir.messageLength());
      addProblem(problems, record,
                 describe("is ", counted(length, "byte", "bytes"),
                          " long, shorter than a message header (", kFidoHeaderSize, " bytes)"));
    } else if (!dir.textTerminated()) {
      addProblem(problems, record, "has no zero byte at the end of its text");
    }
  }
  for (const std::string& name : dir.leftoverWorkFiles()) {
    addProblem(problems, ShortText(name), "is the work file of a save that never ended",
               "removes it");
  }
  return Status();
}

}  // namespace kelto

/*
 * Opens an area through the message base interface over the real files and copies its messages
 * into plain structs. Screen and keyboard are test doubles, there to complete the Platform. For
 * each message the header is read before its fields are asked for, and the text is loaded before
 * its lines are taken.
 */
#include "interop/store_reader.h"

#include <memory>

#include "msgbase/message_base.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto::testing {

bool readArea(const std::string& areaId, std::vector<StoredMessage>& messages, std::string& error) {
  PosixFiles files;
  PosixSystem system;
  RecordingScreen screen;
  ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  std::unique_ptr<MessageBase> base;
  Status code;
  if (!openMessageBase(platform, base, ShortText(areaId), &code)) {
    error = "the area " + areaId + " does not open: code " + std::to_string(code.code());
    return false;
  }
  // Cleared after the open succeeded, so a failed open leaves the caller's list untouched.
  messages.clear();
  for (base->seekFirst(1); base->seekFound(); base->seekNext()) {
    base->readHeader();
    StoredMessage message;
    message.number = base->getMsgNumber();
    message.from = std::string(base->getFrom().view());
    message.to = std::string(base->getTo().view());
    message.subject = std::string(base->getSubject().view());
    message.isPrivate = base->isPrivate();
    message.isCrash = base->isCrash();
    message.isKillSent = base->isKillSent();
    message.isSent = base->isSent();
    base->loadText();
    while (!base->endOfText()) message.lines.emplace_back(base->readLine(255).view());
    // The text's last CR leaves an empty line behind it.
    if (!message.lines.empty() && message.lines.back().empty()) message.lines.pop_back();
    messages.push_back(std::move(message));
  }
  // A failing close is ignored: the messages are already copied by then.
  base->close().ignore();
  return true;
}

}  // namespace kelto::testing

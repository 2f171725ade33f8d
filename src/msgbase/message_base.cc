/*
 * Gives the stores fallback behaviour for operations they may leave alone, and opens and closes a
 * store named by an area identifier. The walking, line-reading and highest-number fallbacks work
 * only through other virtual operations, so they follow whatever a store overrides. Opening
 * creates the store by its letter, hands over the path, opens and checks it; the caller's pointer
 * is filled only after all of that succeeded.
 */
#include "msgbase/message_base.h"

#include <cstdint>

#include "msgbase/hudson/hudson_base.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/netmail/fido_msg_dir.h"

namespace kelto {

bool MessageBase::lockBase() { return true; }

bool MessageBase::unlockBase() { return true; }

void MessageBase::writeKludge(const ShortText& text) { writeLine(text); }

ShortText MessageBase::readTextLine(uint8_t maxLength) {
  ShortText line = readLine(maxLength);
  // If the body ends on a control line, that line itself is returned, so a caller can still
  // receive text that starts with byte 1.
  while (!line.empty() && line.byte(0) == 1 && !endOfText()) {
    line = readLine(maxLength);
  }
  return line;
}

int32_t MessageBase::getNextReply() { return 0; }

void MessageBase::setNextReply(int32_t) {}

void MessageBase::setEchoed(bool) {}

int32_t MessageBase::getDisplayNumber() { return getMsgNumber(); }

ShortText MessageBase::mendNote() const { return {}; }

bool MessageBase::savedUnconfirmed() const { return false; }

Status MessageBase::openReadOnly() { return Status(errc::kInvalidFunction); }

void MessageBase::walkFirst() {
  seekFirst(0);
  if (seekFound()) readHeader();
}

void MessageBase::walkNext() {
  seekNext();
  if (seekFound()) readHeader();
}

bool MessageBase::walkFound() { return seekFound(); }

ShortText MessageBase::readProblem() { return {}; }

Status MessageBase::checkForSave() { return Status(); }

uint64_t MessageBase::maxReportBytes() const { return UINT64_MAX; }

uint64_t MessageBase::composedBytes() const { return 0; }

MailType MessageBase::getMailType() { return MailType::kLocal; }

int32_t MessageBase::getHighActiveNumber() {
  seekFirst(getHighMsgNumber());
  if (!seekFound()) seekPrior();
  return seekFound() ? getMsgNumber() : 0;
}

std::unique_ptr<MessageBase> createMessageBase(Platform& platform, char typeLetter) {
  switch (typeLetter) {
    case 'H':
    case 'h': return createHudsonBase(platform);
    case 'J':
    case 'j': return JamBase::create(platform);
    case 'F':
    case 'f': return FidoMsgDir::create(platform);
    default: return nullptr;
  }
}

bool openMessageBase(Platform& platform, std::unique_ptr<MessageBase>& base,
                     const ShortText& areaId, Status* openCode, ShortText* problem) {
  // Dropped before any check, so every false return leaves base empty; a store still held here is
  // destroyed without close.
  base.reset();
  if (openCode) *openCode = Status();
  if (problem) problem->clear();
  if (areaId.empty()) return false;
  std::unique_ptr<MessageBase> created = createMessageBase(platform, areaId[0]);
  if (!created) return false;
  // The type letter is not counted: 241 characters pass, 242 are refused. The empty test above
  // keeps the subtraction from wrapping.
  if (areaId.length() - 1 > kMaxAreaPathLength) {
    if (openCode) *openCode = Status(errc::kInvalidParameter);
    return false;
  }
  created->setAreaPath(ShortText(areaId.view().substr(1)));
  Status opened = created->open();
  if (opened.ok()) {
    opened = created->checkForSave();
    if (!opened.ok()) {
      // Asked before close and before the store is destroyed on return, since the text comes from
      // the store object.
      if (problem) *problem = created->readProblem();
      if (openCode) *openCode = opened;
      created->close().ignore();
      return false;
    }
  }
  if (openCode) *openCode = opened;
  if (!opened.ok()) {
    if (problem) *problem = created->readProblem();
    return false;  // destroyed without close
  }
  base = std::move(created);
  return true;
}

bool closeMessageBase(std::unique_ptr<MessageBase>& base) {
  if (!base) return false;
  // The result is kept first because reset destroys the store, even after a failed close.
  const bool closed = base->close().ok();
  base.reset();
  return closed;
}

}  // namespace kelto

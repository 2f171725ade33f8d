// CallerSession: the call that just ended, as rebuilt from the BBS log.
#ifndef KELTO_SHARED_CALLER_SESSION_H_
#define KELTO_SHARED_CALLER_SESSION_H_

#include <cstdint>

#include "shared/short_text.h"

namespace kelto {

// What the caller did. Counters wrap from 255 to 0.
struct ActivityFlags {
  bool downloaded = false;
  uint8_t downloadCount = 0;
  bool uploaded = false;
  uint8_t uploadCount = 0;
  bool postedNetmail = false;
  uint8_t netmailCount = 0;
  bool joinedChat = false;
  bool postedLocal = false;
  uint8_t localCount = 0;
  bool postedEcho = false;
  uint8_t echoCount = 0;
  bool timeLimitHit = false;
  bool readMessages = false;
  bool ranDoor = false;
  uint8_t doorCount = 0;
  bool browsedFiles = false;
  bool emsiSession = false;
};

struct CallerSession {
  static constexpr size_t kTimeWidth = 8;
  static constexpr size_t kDateWidth = 15;

  ShortText callerName;
  ShortText firstCallerName;
  ShortText sessionTime;
  ShortText offlineTime;
  ShortText sessionDate;
  bool carrierDropped = false;
  bool incomplete = false;
  bool isVip = false;
  uint16_t linesRead = 0;
  ShortText listFileName;
  ActivityFlags activity;
};

}  // namespace kelto

#endif  // KELTO_SHARED_CALLER_SESSION_H_

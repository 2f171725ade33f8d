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

  friend bool operator==(const ActivityFlags&, const ActivityFlags&) = default;
};

// Filled once by the log scanner, only read afterwards.
struct CallerSession {
  static constexpr size_t kTimeWidth = 8;
  static constexpr size_t kDateWidth = 15;

  // As cut from the on-line line (normally with the blank before "on-line"),
  // or "Incomplete Connection!".
  ShortText callerName;
  ShortText firstCallerName;  // from the first on-line line met (the latest)
  ShortText sessionTime;      // from the on-line (or lost-carrier) line
  ShortText offlineTime;      // from the off-line line
  // From the separator line (standard log form) or from the on-line line
  // (long form).
  ShortText sessionDate;
  bool carrierDropped = false;  // lost carrier not cancelled by a hangup text
  bool incomplete = false;      // the latest on-line line gave no usable name
  bool isVip = false;           // found by a control-list check
  uint16_t linesRead = 0;       // lines read from the log, the empty last one too
  ShortText listFileName;       // the control list scanned last
  ActivityFlags activity;

  friend bool operator==(const CallerSession&, const CallerSession&) = default;
};

}  // namespace kelto

#endif  // KELTO_SHARED_CALLER_SESSION_H_

// What the benchmarks and the measuring tool share: a screen and an
// activity log that take everything and keep nothing, and the report a
// measured save writes.
#ifndef KELTO_BENCH_BENCH_SUPPORT_H_
#define KELTO_BENCH_BENCH_SUPPORT_H_

#include <cstdint>
#include <string_view>

#include "msgbase/message_base.h"
#include "platform/platform.h"
#include "platform/silent_screen.h"
#include "shared/activity_log.h"

namespace kelto::bench {

using NullScreen = SilentScreen;

class NullLog : public ActivityLog {
 public:
  void logLine(std::string_view) override {}
  void logBlankLine() override {}
  bool logWritten() const override { return false; }
};

// Composes a report of the usual size (a MSGID line, a dozen lines of text,
// the program's identifier) in the open `base` and saves it as a new
// message of `type`.
inline Status saveReport(MessageBase& base, MailType type) {
  base.setMailType(type);
  base.beginNewMessage();
  if (type == MailType::kNet) {
    base.setOrig(NetAddress{2, 280, 5, 1});
    base.setDest(NetAddress{2, 280, 7, 0});
  }
  base.writeLine("\x01MSGID: 2:280/5 0badcafe");
  for (int i = 0; i < 12; ++i)
    base.writeLine("* Downloaded File(s): 3   Posted Local Message(s): 1");
  base.setFrom("Kelto 1.03");
  base.setTo("Sam Sysop");
  base.setSubject("VIP Caller!");
  base.setDate("12-31-95");
  base.setTime("23:59");
  base.setLocal(true);
  base.writeKludge("\x01PID: Kelto 1.03");
  return base.saveNewMessage();
}

}  // namespace kelto::bench

#endif  // KELTO_BENCH_BENCH_SUPPORT_H_

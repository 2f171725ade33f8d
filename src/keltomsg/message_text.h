// How keltomsg writes the texts of a message base (code page 437): for a
// terminal, and as JSON strings.
#ifndef KELTO_KELTOMSG_MESSAGE_TEXT_H_
#define KELTO_KELTOMSG_MESSAGE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"

namespace kelto {

// The text for a terminal: in UTF-8 when `utf8`, else the bytes as they
// are. A control character (0 to 31, 127) is written as ^@ to ^_ or ^?, so
// that nothing in a message can steer the terminal; the ^A of a control
// line thus shows as "^A".
std::string terminalText(std::string_view cp437, bool utf8);

// The text as a JSON string, quotes included: UTF-8, with the control
// characters, the quote and the backslash escaped.
std::string jsonString(std::string_view cp437);

// A text of the host, such as a path as it was given, goes to the terminal
// as terminalText(text, false): its bytes as they are, control characters
// as ^X. As a JSON string as a JSON string: as it is when it is UTF-8, else read as
// code page 437.
std::string jsonHostString(std::string_view text);

// The attributes of the current message, in words and in this order:
// local, private, echo or net, crash, kill/sent, sent, received, deleted,
// file-attach, file-request, receipt-request, audit-request,
// return-receipt.
std::vector<std::string_view> flagWords(MessageBase& base);

// What a body line is: text, a control line (^A), or the SEEN-BY and PATH
// lines that tossers add to echomail (with or without the ^A).
enum class LineKind { kText, kControl, kSeenBy, kPath };
LineKind kindOfLine(std::string_view line);
// "text", "control", "seen-by", "path".
std::string_view lineKindName(LineKind kind);

}  // namespace kelto

#endif  // KELTO_KELTOMSG_MESSAGE_TEXT_H_

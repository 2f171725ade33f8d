/*
 * Turns what a message base holds into printable form: code page 437 bytes become terminal text or
 * JSON strings, attributes become words, and body lines are sorted into kinds. Nothing is kept
 * between calls. The flag words describe whichever message the base has current, so its header
 * must have been read before they are asked for.
 */
#include "keltomsg/message_text.h"

#include <cstdint>

#include "platform/posix_screen.h"
#include "report/call_event.h"

namespace kelto {

std::string terminalText(std::string_view cp437, bool utf8) {
  std::string out;
  // Only an estimate: some code page 437 characters, such as the box-drawing ones, take three
  // bytes in UTF-8, and the string then grows.
  out.reserve(cp437.size() * (utf8 ? 2 : 1));
  for (char c : cp437) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 32 || code == 127) {
      out += '^';
      // Flipping bit 6 gives the caret letter: 1 becomes 65 (A), 27 becomes 91 ([) and 127 becomes
      // 63 (?).
      out += static_cast<char>(code ^ 0x40);
    } else if (utf8) {
      out += cp437ToUtf8(code);
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x81 matches no pattern and gets 0.
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    // Tested before the inner loop, which would otherwise read past the end of a sequence cut
    // short.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += length;
  }
  return true;
}

// The JSON string of the text, its bytes above 127 either kept (UTF-8
// already) or turned from code page 437 into UTF-8.
std::string quoted(std::string_view text, bool fromCp437) {
  return fromCp437 ? jsonUtf8String(utf8FromCp437(text)) : jsonUtf8String(text);
}

}  // namespace

std::string jsonString(std::string_view cp437) { return quoted(cp437, true); }

// A lone byte 0x81 is not UTF-8, so it is read as code page 437 and becomes a u with diaeresis.
std::string jsonHostString(std::string_view text) { return quoted(text, !isUtf8(text)); }

std::vector<std::string_view> flagWords(MessageBase& base) {
  std::vector<std::string_view> words;
  if (base.isLocal()) words.push_back("local");
  if (base.isPrivate()) words.push_back("private");
  // The local type adds no word of its own; "local" comes from the attribute tested above.
  switch (base.getMailType()) {
    case MailType::kEcho: words.push_back("echo"); break;
    case MailType::kNet: words.push_back("net"); break;
    case MailType::kLocal: break;
  }
  if (base.isCrash()) words.push_back("crash");
  if (base.isKillSent()) words.push_back("kill/sent");
  if (base.isSent()) words.push_back("sent");
  if (base.isReceived()) words.push_back("received");
  if (base.isDeleted()) words.push_back("deleted");
  if (base.isFileAttach()) words.push_back("file-attach");
  if (base.isFileRequest()) words.push_back("file-request");
  if (base.isReceiptRequest()) words.push_back("receipt-request");
  if (base.isAuditRequest()) words.push_back("audit-request");
  if (base.isReturnReceipt()) words.push_back("return-receipt");
  return words;
}

LineKind kindOfLine(std::string_view line) {
  // The ^A is remembered, then removed, so that SEEN-BY and PATH match with or without it. Any
  // other line that had one is a control line. The names must begin the line, in capitals.
  const bool control = !line.empty() && line[0] == '\x01';
  if (control) line.remove_prefix(1);
  if (line.starts_with("SEEN-BY:")) return LineKind::kSeenBy;
  if (line.starts_with("PATH:")) return LineKind::kPath;
  return control ? LineKind::kControl : LineKind::kText;
}

std::string_view lineKindName(LineKind kind) {
  switch (kind) {
    case LineKind::kText: return "text";
    case LineKind::kControl: return "control";
    case LineKind::kSeenBy: return "seen-by";
    case LineKind::kPath: return "path";
  }
  // Reached only by a value outside the enumerators.
  return "text";
}

}  // namespace kelto

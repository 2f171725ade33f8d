#include "keltomsg/message_text.h"

#include <cstdint>

#include "platform/posix_screen.h"

namespace kelto {

std::string terminalText(std::string_view cp437, bool utf8) {
  std::string out;
  out.reserve(cp437.size() * (utf8 ? 2 : 1));
  for (char c : cp437) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 32 || code == 127) {
      out += '^';
      out += static_cast<char>(code ^ 0x40);
    } else if (utf8) {
      out += cp437ToUtf8(code);
    } else {
      out += c;
    }
  }
  return out;
}

std::string jsonString(std::string_view cp437) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : cp437) {
    const auto code = static_cast<uint8_t>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (code < 32) {
          out += "\\u00";
          out += kHex[code >> 4];
          out += kHex[code & 0xF];
        } else if (code >= 128) {
          out += cp437ToUtf8(code);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::vector<std::string_view> flagWords(MessageBase& base) {
  std::vector<std::string_view> words;
  if (base.isLocal()) words.push_back("local");
  if (base.isPrivate()) words.push_back("private");
  switch (base.getMailType()) {
    case MailType::Echo: words.push_back("echo"); break;
    case MailType::Net: words.push_back("net"); break;
    case MailType::Local: break;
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
  return "text";
}

}  // namespace kelto

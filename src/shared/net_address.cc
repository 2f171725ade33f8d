#include "shared/net_address.h"

#include <string>

#include "shared/text_helpers.h"

namespace kelto {
namespace {

ShortText unsignedText(uint16_t value) { return ShortText(std::to_string(value)); }

// Trims blanks; stores the low 16 bits of the number, 0 when unreadable.
bool readPart(std::string_view text, uint16_t* out) {
  int32_t value = 0;
  bool ok = readLong(stripBoth(text, ' ').view(), &value);
  *out = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
  return ok;
}

}  // namespace

ShortText formatAddressNoPoint(const NetAddress& address) {
  return unsignedText(address.zone) + ":" + unsignedText(address.net).view() + "/" +
         unsignedText(address.node).view();
}

ShortText formatAddress(const NetAddress& address) {
  ShortText text = formatAddressNoPoint(address);
  if (address.point != 0) text = text + "." + unsignedText(address.point).view();
  return text;
}

NetAddress parseAddress(std::string_view input, const NetAddress& defaults, bool* valid) {
  bool ok = true;
  ShortText upper = stripBoth(upperCaseAscii(input).view(), ' ');
  std::string_view text = upper.view();
  NetAddress address;

  if (size_t at = text.find('@'); at != std::string_view::npos) text = text.substr(0, at);

  if (size_t at = text.find(':'); at != std::string_view::npos) {
    ok = readPart(text.substr(0, at), &address.zone) && ok;
    text = text.substr(at + 1);
  } else {
    address.zone = defaults.zone;
  }

  if (size_t at = text.find('/'); at != std::string_view::npos) {
    ok = readPart(text.substr(0, at), &address.net) && ok;
    text = text.substr(at + 1);
  } else {
    address.net = defaults.net;
  }

  address.point = 0;
  if (size_t at = text.find('.'); at != std::string_view::npos) {
    readPart(text.substr(at + 1), &address.point);  // unreadable point: 0, still valid
    text = text.substr(0, at);
  }

  ShortText node = stripBoth(text, ' ');
  if (!node.empty()) {
    ok = readPart(node.view(), &address.node) && ok;
  } else {
    address.node = defaults.node;
  }

  if (valid != nullptr) *valid = ok;
  return address;
}

}  // namespace kelto

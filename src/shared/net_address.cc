#include "shared/net_address.h"

#include <string>

#include "shared/text_helpers.h"

namespace kelto {
namespace {

ShortText unsignedText(uint16_t value) { return ShortText(std::to_string(value)); }

// Trims blanks and reads a number of 0 to 65535; false (and 0 stored) for
// an unreadable, negative or larger one, which a 16-bit field cannot hold.
bool readPart(std::string_view text, uint16_t* out) {
  int32_t value = 0;
  const bool ok = readLong(stripBoth(text, ' ').view(), &value) && value >= 0 && value <= 0xFFFF;
  *out = ok ? static_cast<uint16_t>(value) : 0;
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
    // An unreadable point is 0 and leaves the address valid; a number out of
    // range does not.
    const std::string_view point = text.substr(at + 1);
    int32_t value = 0;
    if (!readPart(point, &address.point) && readLong(stripBoth(point, ' ').view(), &value)) {
      ok = false;
    }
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

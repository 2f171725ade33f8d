// FidoNet addresses in the four-part form zone:net/node.point.
#ifndef KELTO_SHARED_NET_ADDRESS_H_
#define KELTO_SHARED_NET_ADDRESS_H_

#include <cstdint>
#include <string_view>

#include "shared/short_text.h"

namespace kelto {

// All four fields 0 stands for no address at all.
struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;  // 0 = the node itself

  bool isEmpty() const { return zone == 0 && net == 0 && node == 0 && point == 0; }
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// "zone:net/node", then ".point" when the point is not 0 (2:280/5.7).
ShortText formatAddress(const NetAddress& address);
// "zone:net/node"; the point is never shown.
ShortText formatAddressNoPoint(const NetAddress& address);

// Parses address text, filling the parts left out from `defaults` (zone, net
// and node; a missing point is 0). A domain ("@...") is ignored. Always
// yields a complete address, with 0 in any field whose number was
// unreadable or outside 0..65535; *valid (when given) is false when the
// zone, net or node text was unreadable, or any part (the point included)
// was a number outside 0..65535. An unreadable point alone leaves it valid.
NetAddress parseAddress(std::string_view text, const NetAddress& defaults, bool* valid = nullptr);

}  // namespace kelto

#endif  // KELTO_SHARED_NET_ADDRESS_H_

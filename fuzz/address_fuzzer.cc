// Feeds arbitrary text to the two address readers: parseAddress (the
// template's %O and %D lines, the JAM header fields) and the composer's
// reader of FROMNODE and TONODE. The first eight bytes are the default
// address (zone, net, node, point, 16 bits each, little-endian); the rest is
// the text.
//
// Whatever the text, the address it gives has text forms that read back as
// itself: parseAddress of formatAddress is the same address and valid, with
// any default; formatAddressNoPoint drops the point and nothing else; the
// FROMNODE reader gets back every address whose zone fits its four digits
// and whose point fits its three.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "report/sysop_message.h"
#include "shared/coding.h"
#include "shared/net_address.h"

namespace {

using namespace kelto;

void expectSame(const NetAddress& got, const NetAddress& want, std::string_view text,
                const char* step) {
  if (got == want) return;
  std::fprintf(stderr, "address_fuzzer: %s of \"%.*s\" gave %u:%u/%u.%u, not %u:%u/%u.%u\n", step,
               static_cast<int>(text.size()), text.data(), got.zone, got.net, got.node, got.point,
               want.zone, want.net, want.node, want.point);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const NetAddress defaults{getLe16(data), getLe16(data + 2), getLe16(data + 4), getLe16(data + 6)};
  const std::string_view text(reinterpret_cast<const char*>(data) + 8, size - 8);
  const NetAddress other{7, 77, 777, 7777};

  const NetAddress parsed = parseAddress(text, defaults);
  const ShortText full = formatAddress(parsed);
  bool valid = false;
  expectSame(parseAddress(full.view(), other, &valid), parsed, full.view(), "parseAddress");
  if (!valid) {
    std::fprintf(stderr, "address_fuzzer: \"%s\" read back as invalid\n", full.str().c_str());
    std::abort();
  }
  NetAddress node = parsed;
  node.point = 0;
  const ShortText noPoint = formatAddressNoPoint(parsed);
  expectSame(parseAddress(noPoint.view(), other), node, noPoint.view(), "parseAddress");

  const NetAddress configured = parseNodeText(text);
  if (configured.zone <= 9999 && configured.point <= 999) {
    const ShortText written = formatAddress(configured);
    expectSame(parseNodeText(written.view()), configured, written.view(), "parseNodeText");
  }
  return 0;
}

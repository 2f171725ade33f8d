// FidoNet packets in the FTS-0001 layout (type 2, with the zones of
// FSC-0039 at offsets 34 and 36), as a tosser writes and reads them: a
// 58-byte header, then packed messages, each a 14-byte fixed part, the
// date-time text (20 bytes) and four zero-terminated texts (to, from,
// subject, body), and two zero bytes at the end.
#ifndef KELTO_TESTS_INTEROP_FTS_PACKET_H_
#define KELTO_TESTS_INTEROP_FTS_PACKET_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelto::testing {

struct PacketAddress {
  uint16_t zone = 0, net = 0, node = 0;
};

struct PackedMessage {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  uint16_t attribute = 0;
  std::string dateTime = "24 Dec 26  14:00:00";
  std::string to, from, subject;
  std::string body;  // lines end in CR; control lines begin with character 1
};

struct Packet {
  PacketAddress orig, dest;
  std::vector<PackedMessage> messages;
};

// The bytes of a packet.
std::string encodePacket(const Packet& packet);

// Reads a packet; false with `error` set when the bytes are not one.
bool decodePacket(const std::string& bytes, Packet& packet, std::string& error);

// The lines of a body, split at CR.
std::vector<std::string> bodyLines(const std::string& body);

}  // namespace kelto::testing

#endif  // KELTO_TESTS_INTEROP_FTS_PACKET_H_

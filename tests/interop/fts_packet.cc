/*
 * Writes a Packet as the bytes of a type 2 packet, reads such bytes back, and splits message
 * bodies into lines. The encoder appends field after field, so the order of its calls fixes the
 * offsets, while the decoder reads the header at fixed offsets and then moves one position, `at`,
 * through the messages. Both sides must change together. Numbers go low byte first, through put16
 * and get16.
 */
#include "interop/fts_packet.h"

namespace kelto::testing {
namespace {

constexpr size_t kHeaderSize = 58;
constexpr uint16_t kPacketType = 2;
constexpr uint16_t kMessageType = 2;
constexpr size_t kDateTimeSize = 20;

void put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

// The casts to uint8_t keep a negative char from spreading its sign over the high byte. Needs at +
// 1 inside `bytes`, which decodePacket checks beforehand.
uint16_t get16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// The zero-terminated text at `at`, at most `limit` bytes before its zero;
// moves `at` past the zero. False when there is no zero in reach.
bool getText(const std::string& bytes, size_t& at, size_t limit, std::string& text) {
  const size_t zero = bytes.find('\0', at);
  // With a limit of 35 a text of 35 bytes passes and one of 36 fails; a failure leaves `at` and
  // `text` as they were.
  if (zero == std::string::npos || zero - at > limit) return false;
  text = bytes.substr(at, zero - at);
  at = zero + 1;
  return true;
}

}  // namespace

std::string encodePacket(const Packet& packet) {
  std::string out;
  put16(out, packet.orig.node);
  put16(out, packet.dest.node);
  // Months count from 0, so 11 is December. These seven words fill bytes 4 to 17, which puts the
  // packet type at 18.
  for (uint16_t value : {2026, 11, 24, 14, 0, 0, 0}) put16(out, value);  // date, time, baud
  put16(out, kPacketType);
  put16(out, packet.orig.net);
  put16(out, packet.dest.net);
  out += '\xFE';        // product code: none registered
  out += '\0';          // serial number
  out.append(8, '\0');  // no password
  put16(out, packet.orig.zone);
  put16(out, packet.dest.zone);
  out.resize(kHeaderSize, '\0');
  for (const PackedMessage& message : packet.messages) {
    put16(out, kMessageType);
    // With the type word these six make the 14 fixed bytes; the decoder skips the last, zero one.
    for (uint16_t value : {message.origNode, message.destNode, message.origNet, message.destNet,
                           message.attribute, uint16_t{0}}) {
      put16(out, value);
    }
    // Cutting to 19 bytes leaves room for at least one zero in the 20-byte field.
    std::string dateTime = message.dateTime.substr(0, kDateTimeSize - 1);
    dateTime.resize(kDateTimeSize, '\0');
    out += dateTime;
    for (const std::string* text : {&message.to, &message.from, &message.subject, &message.body}) {
      out += *text;
      out += '\0';
    }
  }
  put16(out, 0);
  return out;
}

bool decodePacket(const std::string& bytes, Packet& packet, std::string& error) {
  packet = Packet{};
  // 60 bytes are the smallest packet, header and end mark, so the fixed offsets below need no
  // checks of their own.
  if (bytes.size() < kHeaderSize + 2) {
    error = "shorter than a packet header";
    return false;
  }
  if (get16(bytes, 18) != kPacketType) {
    error = "not a type 2 packet";
    return false;
  }
  packet.orig = {get16(bytes, 34), get16(bytes, 20), get16(bytes, 0)};
  packet.dest = {get16(bytes, 36), get16(bytes, 22), get16(bytes, 2)};
  size_t at = kHeaderSize;
  for (;;) {
    if (at + 2 > bytes.size()) {
      error = "no end mark";
      return false;
    }
    const uint16_t type = get16(bytes, at);
    if (type == 0) return true;
    if (type != kMessageType || at + 14 + kDateTimeSize > bytes.size()) {
      error = "a packed message of type " + std::to_string(type) + " at " + std::to_string(at);
      return false;
    }
    PackedMessage message;
    message.origNode = get16(bytes, at + 2);
    message.destNode = get16(bytes, at + 4);
    message.origNet = get16(bytes, at + 6);
    message.destNet = get16(bytes, at + 8);
    message.attribute = get16(bytes, at + 10);
    at += 14;
    std::string dateTime = bytes.substr(at, kDateTimeSize);
    message.dateTime = dateTime.substr(0, dateTime.find('\0'));
    at += kDateTimeSize;
    if (!getText(bytes, at, 35, message.to) || !getText(bytes, at, 35, message.from) ||
        !getText(bytes, at, 71, message.subject) ||
        !getText(bytes, at, bytes.size(), message.body)) {
      error = "a message's texts run past the packet";
      return false;
    }
    // Messages read before a later error stay in `packet`.
    packet.messages.push_back(message);
  }
}

std::vector<std::string> bodyLines(const std::string& body) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\rb\r" gives "a", "" and "b": a closing CR adds no empty line.
  while (start < body.size()) {
    const size_t cr = body.find('\r', start);
    if (cr == std::string::npos) {
      lines.push_back(body.substr(start));
      break;
    }
    lines.push_back(body.substr(start, cr - start));
    start = cr + 1;
  }
  return lines;
}

}  // namespace kelto::testing

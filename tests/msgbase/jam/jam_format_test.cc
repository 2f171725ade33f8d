// The JAM records against their byte layout.
#include "msgbase/jam/jam_format.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/jam/jam_fixture.h"

namespace kelto {
namespace {

TEST(JamFormatTest, NameCrcMatchesKnownValuesAndIgnoresAsciiCase) {
  EXPECT_EQ(jamNameCrc("abc"), 0xCADBBE3Du);
  EXPECT_EQ(jamNameCrc("ABC"), 0xCADBBE3Du);
  EXPECT_EQ(jamNameCrc(""), 0xFFFFFFFFu);
  // The expected value comes from the fixture's bit-by-bit CRC. The two spellings differ in ASCII
  // case only, while the byte 8Eh is the same in both.
  EXPECT_EQ(jamNameCrc("J\x8e"
                       "RG S"),
            testing::fixtureNameCrc("j\x8e"
                                    "rg s"));
  EXPECT_NE(jamNameCrc("\x8e"), jamNameCrc("\x84"));  // national letters keep their case
}

// Each field gets a value of its own, so two fields swapped in the encoder show up as a mismatch.
TEST(JamFormatTest, MessageHeaderFieldsSitAtTheirOffsets) {
  JamMessageHeader h;
  h.subfieldLength = 0x01020304;
  h.timesRead = 5;
  h.msgIdCrc = 6;
  h.replyCrc = 7;
  h.replyTo = 8;
  h.firstReply = 9;
  h.nextReply = 10;
  h.dateWritten = 11;
  h.dateReceived = 12;
  h.dateProcessed = 13;
  h.messageNumber = 14;
  h.attribute = 0x80000001;
  h.attribute2 = 16;
  h.textOffset = 17;
  h.textLength = 18;
  h.passwordCrc = 19;
  h.cost = 20;
  std::string bytes(kJamFixedHeaderSize, '\0');
  encodeMessageHeader(h, reinterpret_cast<uint8_t*>(bytes.data()));
  // The test sets neither the signature nor the 1 after it; they must be there without the
  // caller's help.
  EXPECT_EQ(bytes.substr(0, 8), std::string("JAM\0\x01\0\0\0", 8));
  EXPECT_EQ(bytes.substr(8, 4), "\x04\x03\x02\x01");
  // Sixteen numbers follow the subfield length, from offset 12 up to 12 + 4 * 15 = 72.
  const uint32_t expected[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x80000001, 16, 17, 18, 19, 20};
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(testing::le32(bytes, 12 + 4 * i), expected[i]) << "offset " << 12 + 4 * i;
  EXPECT_EQ(decodeMessageHeader(reinterpret_cast<const uint8_t*>(bytes.data())), h);
}

TEST(JamFormatTest, BaseHeaderKeepsReservedBytes) {
  std::string bytes(kJamBaseHeaderSize, '\0');
  bytes.replace(0, 24,
                std::string("JAM\0\x01\0\0\0\x02\0\0\0\x03\0\0\0\xff\xff\xff\xff\x64\0\0\0", 24));
  // Byte 500 lies behind the 24 bytes of known fields. It has to survive decoding and encoding, or
  // rewriting the counters would wipe what another program keeps there.
  bytes[500] = 'r';
  JamBaseHeader h = decodeBaseHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_TRUE(hasJamSignature(h.signature));
  EXPECT_EQ(h.dateCreated, 1u);
  EXPECT_EQ(h.modCounter, 2u);
  EXPECT_EQ(h.activeMessages, 3u);
  EXPECT_EQ(h.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h.baseMessageNumber, 100u);
  std::string again(kJamBaseHeaderSize, '\0');
  encodeBaseHeader(h, reinterpret_cast<uint8_t*>(again.data()));
  EXPECT_EQ(again, bytes);
}

TEST(JamFormatTest, IndexEntriesThatStandForNoMessage) {
  struct Case {
    uint32_t crc, offset;
    bool message;
  };
  // Either half alone rules an entry out: CRC FFFFFFFFh despite the plausible offset 1024, or
  // offset 80000000h despite an ordinary CRC. An entry of two zeros does count as a message.
  for (Case c : {Case{1, 1024, true}, Case{0, 0, true}, Case{0xFFFFFFFF, 1024, false},
                 Case{5, 0x80000000, false}, Case{0xFFFFFFFF, 0xFFFFFFFF, false}}) {
    std::string bytes(8, '\0');
    encodeIndexEntry(JamIndexEntry{c.crc, c.offset}, reinterpret_cast<uint8_t*>(bytes.data()));
    EXPECT_EQ(testing::le32(bytes, 0), c.crc);
    JamIndexEntry e = decodeIndexEntry(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(e.isMessage(), c.message) << c.crc << " " << c.offset;
  }
}

}  // namespace
}  // namespace kelto

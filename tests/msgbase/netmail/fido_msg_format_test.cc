/*
 * Checks how a message header and its date, time and file name texts are turned into their stored
 * forms and back. Headers are encoded, looked at byte by byte and then decoded, so an error made
 * alike in both directions still shows. The other tests hand texts, malformed ones among them, to
 * single conversion functions and compare the results.
 */
#include "msgbase/netmail/fido_msg_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kelto {
namespace {

TEST(FidoMsgFormat, HeaderFieldsLandAtTheirOffsetsLittleEndian) {
  FidoMsgHeader header;
  header.fromName = "Ann";
  header.toName = "Bob";
  header.subject = "Hi";
  header.dateTime = "31 Dec 95  23:59:00";
  header.timesRead = 0x0102;
  header.destNode = 0x0304;
  header.origNode = 0x0506;
  header.cost = 0x0708;
  header.origNet = 0x090A;
  header.destNet = 0x0B0C;
  header.dateWritten = 0x11223344;
  header.dateArrived = 0x55667788;
  header.replyTo = 0x0D0E;
  header.attribute = 0x4181;
  header.nextReply = 0x0F10;
  FidoHeaderBytes b = encodeFidoMsgHeader(header);

  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[0]), 4), std::string("Ann\0", 4));
  EXPECT_EQ(b[36], 'B');
  EXPECT_EQ(b[72], 'H');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[144]), 20),
            std::string("31 Dec 95  23:59:00\0", 20));
  // The two bytes of each word differ, so a swap shows: attribute 0x4181 gives 0x81 at 186 and
  // 0x41 at 187.
  const struct {
    size_t offset;
    uint8_t low, high;
  } words[] = {{164, 0x02, 0x01}, {166, 0x04, 0x03}, {168, 0x06, 0x05},
               {170, 0x08, 0x07}, {172, 0x0A, 0x09}, {174, 0x0C, 0x0B},
               {184, 0x0E, 0x0D}, {186, 0x81, 0x41}, {188, 0x10, 0x0F}};
  for (const auto& w : words) {
    EXPECT_EQ(b[w.offset], w.low) << w.offset;
    EXPECT_EQ(b[w.offset + 1], w.high) << w.offset;
  }
  const uint8_t written[] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(b[176 + i], written[i]) << 176 + i;
  EXPECT_EQ(decodeFidoMsgHeader(b), header);
}

TEST(FidoMsgFormat, TextFieldsAreCutToLeaveTheirZeroByte) {
  FidoMsgHeader header;
  // The fields are 36, 36 and 72 bytes wide, one byte of each kept for the zero. The 36-character
  // name would fill its field exactly, so it loses one character; the 80-character subject is cut
  // to 71.
  header.fromName = std::string(40, 'f');
  header.toName = std::string(36, 't');
  header.subject = std::string(80, 's');
  FidoHeaderBytes b = encodeFidoMsgHeader(header);
  EXPECT_EQ(b[34], 'f');
  EXPECT_EQ(b[35], 0);
  EXPECT_EQ(b[70], 't');
  EXPECT_EQ(b[71], 0);
  EXPECT_EQ(b[142], 's');
  EXPECT_EQ(b[143], 0);
  FidoMsgHeader back = decodeFidoMsgHeader(b);
  EXPECT_EQ(back.fromName, std::string(35, 'f'));
  EXPECT_EQ(back.toName, std::string(35, 't'));
  EXPECT_EQ(back.subject, std::string(71, 's'));
}

TEST(FidoMsgFormat, DateAndTimePiecesOfTheDateTimeText) {
  const struct {
    const char* date;
    const char* piece;
  } dates[] = {
      {"12-31-95", "31 Dec 95  "}, {"01-05-05", "05 Jan 05  "}, {"13-01-95", "01 ??? 95  "},
      {"xx-01-95", "01 ??? 95  "}, {"00-01-95", "01 ??? 95  "}, {"12-3", "3  Dec     "},
      {" 1-05-95", "05 Jan 95  "},  // the month reads as the date written reads it
  };
  for (const auto& d : dates) EXPECT_EQ(fidoDatePart(d.date), d.piece) << d.date;
  EXPECT_EQ(fidoTimePart("23:59"), "23:59:00");
  EXPECT_EQ(fidoTimePart("23:59:58"), "23:59:58");
  EXPECT_EQ(fidoTimePart("7:4"), "7:4:00");
}

// The date word is (15 << 9) + (12 << 5) + 31, with the year counted from 1980, and the time word
// is (23 << 11) + (59 << 5); the date takes the high half.
TEST(FidoMsgFormat, PackedDateTimeFromTheTexts) {
  // 1995-12-31 23:59:00: date word 1F9Fh, time word BF60h.
  EXPECT_EQ(fidoPackedDateTime("12-31-95", "23:59"), 0x1F9FBF60u);
  DateTimeParts y2k5 = unpackDosTime(fidoPackedDateTime("06-15-05", "08:30"));
  EXPECT_EQ(y2k5, (DateTimeParts{2005, 6, 15, 8, 30, 0}));
  // The packed form cannot hold a year before 1980, so 79 is read as 2079 while 80 is 1980.
  EXPECT_EQ(unpackDosTime(fidoPackedDateTime("01-01-79", "00:00")).year, 2079);
  EXPECT_EQ(unpackDosTime(fidoPackedDateTime("01-01-80", "00:00")).year, 1980);
}

TEST(FidoMsgFormat, DateTimeTextReadBack) {
  const struct {
    const char* text;
    bool ok;
    const char* date;
    const char* time;
  } cases[] = {
      {"31 Dec 95  23:59:00", true, "12-31-95", "23:59"},
      {"01 jan 05  00:00:59", true, "01-01-05", "00:00"},
      {"Sun  1 Jan 89 02:34", true, "01-01-89", "02:34"},
      {" 5 Mar 95  07:04:09", true, "03-05-95", "07:04"},
      {"31 ??? 95  23:59:00", false, "", ""},
      {"31 Dec 95  24:00:00", false, "", ""},
      {"31 Dec 95", false, "", ""},
      {"", false, "", ""},
      {"garbage", false, "", ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that a refused text can be seen to leave the date alone.
    ShortText date = "untouched";
    ShortText time = "untouched";
    EXPECT_EQ(parseFidoDateTime(c.text, &date, &time), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(date, c.date) << c.text;
      EXPECT_EQ(time, c.time) << c.text;
    } else {
      EXPECT_EQ(date, "untouched") << c.text;
    }
  }
}

// 0 stands for no usable number, so 0.MSG and README.MSG give the same result. 31999 is still
// taken and 32000 is not, nor is its hexadecimal form $7D00.
TEST(FidoMsgFormat, NumbersOfDirectoryNames) {
  const struct {
    const char* name;
    uint16_t number;
  } cases[] = {
      {"1.MSG", 1},    {"7.msg", 7},     {"31999.Msg", 31999},  {"007.MSG", 7},
      {"0.MSG", 0},    {"32000.MSG", 0}, {"40000.MSG", 0},      {"README.MSG", 0},
      {".MSG", 0},     {"12a.MSG", 0},   {"-5.MSG", 0},         {"+5.MSG", 5},
      {"$1F.MSG", 31}, {"$7D00.MSG", 0}, {"000000012.MSG", 12}, {"99999999.MSG", 0},
      {"5", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(fidoNumberOfName(c.name), c.number) << c.name;
  EXPECT_EQ(fidoFileName(8), "8.msg");
}

}  // namespace
}  // namespace kelto

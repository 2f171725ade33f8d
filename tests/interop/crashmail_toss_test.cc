// Messages that a real tosser wrote, read back through Kelto's stores and
// keltomsg: crashmail tosses a packet built here into a JAM area (echomail)
// and a *.msg netmail directory, and both give every header field, flag and
// line as the packet carried it.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/host_files.h"
#include "interop/crashmail.h"
#include "interop/fts_packet.h"
#include "interop/store_reader.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// A message from the uplink 2:280/7 to this system's boss node 2:280/5.
PackedMessage fromUplink(std::string to, std::string from, std::string subject, std::string body,
                         uint16_t attribute = 0) {
  PackedMessage message;
  message.origNode = 7;
  message.destNode = 5;
  message.origNet = message.destNet = 280;
  message.attribute = attribute;
  message.to = std::move(to);
  message.from = std::move(from);
  message.subject = std::move(subject);
  message.body = std::move(body);
  return message;
}

// An echomail message in the area KELTO.TEST and a private netmail to the
// point 2:280/5.1.
Packet uplinkPacket() {
  Packet packet;
  packet.orig = {2, 280, 7};
  packet.dest = {2, 280, 5};
  packet.messages = {
      fromUplink("All", "Jane Roe", "Meeting on Friday",
                 "AREA:KELTO.TEST\r\x01MSGID: 2:280/7 1a2b3c4d\rThe club meets on Friday.\r"
                 "Bring a modem.\r--- \r * Origin: Uplink BBS (2:280/7)\rSEEN-BY: 280/5 7\r"
                 "\x01PATH: 280/7\r"),
      fromUplink("Sam Sysop", "John Doe", "Your point",
                 "\x01INTL 2:280/5 2:280/7\r\x01TOPT 1\r\x01MSGID: 2:280/7 5e6f7a8b\rHello Sam,\r"
                 "the point is set up.\r",
                 0x0001),  // private
  };
  return packet;
}

// Lays out a JAM area and a netmail directory, and has crashmail toss
// uplinkPacket() into them.
class CrashmailToss : public ::testing::Test {
 protected:
  void SetUp() override {
    if (crashmailProgram().empty())
      GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    fixtures::makeDirectories(netmail_);
    fixtures::makeDirectories(scratch_.path() + "jam/");
    const Crashmail crashmail(scratch_.path() + "crashmail/", "2:280/5.1", "2:280/7.0",
                              {"NETMAIL \"NETMAIL\" 2:280/5.1 MSG \"" + netmail_ + "\"",
                               "AREA \"KELTO.TEST\" 2:280/5.1 JAM \"" + jam_ + "\"",
                               "EXPORT 2:280/7.0"});
    fixtures::writeWhole(crashmail.inbound() + "0000abcd.pkt", encodePacket(uplinkPacket()));
    const CommandRun toss = crashmail.run({"TOSS"});
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    ASSERT_NE(toss.output.find("Imported messages:      2"), std::string::npos) << toss.output;
  }

  // keltomsg with `args`, in a UTF-8 locale.
  static CommandRun keltomsg(const std::vector<std::string>& args) {
    std::vector<std::string> words = {KELTOMSG_EXE};
    words.insert(words.end(), args.begin(), args.end());
    return runCommand(words, {"LC_ALL=C.UTF-8"});
  }

  ScratchDir scratch_;
  const std::string jam_ = scratch_.path() + "jam/test";
  const std::string netmail_ = scratch_.path() + "netmail";
};

TEST_F(CrashmailToss, EchomailInJamAndNetmailInMsgReadBackThroughTheStores) {
  std::vector<StoredMessage> echo;
  std::string error;
  ASSERT_TRUE(readArea("J" + jam_, echo, error)) << error;
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].number, 1);
  EXPECT_EQ(echo[0].from, "Jane Roe");
  EXPECT_EQ(echo[0].to, "All");
  EXPECT_EQ(echo[0].subject, "Meeting on Friday");
  // The tosser keeps the control lines apart from the text; the store gives
  // them first, then the text as it came.
  const std::vector<std::string> echoLines = echo[0].lines;
  const std::vector<std::string> echoText = {"The club meets on Friday.", "Bring a modem.", "--- ",
                                             " * Origin: Uplink BBS (2:280/7)"};
  ASSERT_GE(echoLines.size(), echoText.size());
  EXPECT_EQ(std::vector<std::string>(echoLines.end() - echoText.size(), echoLines.end()), echoText);
  EXPECT_NE(std::find(echoLines.begin(), echoLines.end(), "\x01MSGID: 2:280/7 1a2b3c4d"),
            echoLines.end());

  // Netmail: the number after the high-water mark 1.msg.
  std::vector<StoredMessage> net;
  ASSERT_TRUE(readArea("F" + netmail_, net, error)) << error;
  ASSERT_EQ(net.size(), 1u);
  EXPECT_EQ(net[0].number, 2);
  EXPECT_EQ(net[0].from, "John Doe");
  EXPECT_EQ(net[0].to, "Sam Sysop");
  EXPECT_EQ(net[0].subject, "Your point");
  EXPECT_TRUE(net[0].isPrivate);
  EXPECT_EQ(net[0].lines, (std::vector<std::string>{"\x01INTL 2:280/5 2:280/7", "\x01TOPT 1",
                                                    "\x01MSGID: 2:280/7 5e6f7a8b", "Hello Sam,",
                                                    "the point is set up."}));
}

// keltomsg lists and shows what the tosser wrote as the packet carried it:
// the JAM area's echomail with its PATH (the tosser keeps it in a subfield),
// the netmail with the addresses of its INTL and TOPT lines. The tosser
// marks what it tossed as sent.
TEST_F(CrashmailToss, KeltomsgListsAndShowsWhatTheTosserWrote) {
  const std::string listHead =
      "  Msg#  Date     Time   From                  To                    Subject\n";
  struct Case {
    std::string area;
    std::string list;
    std::string show;
  };
  const Case cases[] = {
      {"J" + jam_,
       listHead + "     1  12-24-26 14:00  Jane Roe              All                   "
                  "Meeting on Friday  [echo sent]\n",
       "Message #1\n"
       "From:    Jane Roe (2:280/7)\n"
       "To:      All\n"
       "Subject: Meeting on Friday\n"
       "Date:    12-24-26 14:00\n"
       "Flags:   echo sent\n"
       "\n"
       "  ^AMSGID: 2:280/7 1a2b3c4d\n"
       "\xC2\xBB ^APATH: 280/7\n"  // marked with », in UTF-8
       "  The club meets on Friday.\n"
       "  Bring a modem.\n"
       "  --- \n"
       "   * Origin: Uplink BBS (2:280/7)\n"},
      {"F" + netmail_,
       listHead + "     2  12-24-26 14:00  John Doe              Sam Sysop             "
                  "Your point  [private net sent]\n",
       "Message #2\n"
       "From:    John Doe (2:280/7)\n"
       "To:      Sam Sysop (2:280/5.1)\n"
       "Subject: Your point\n"
       "Date:    12-24-26 14:00\n"
       "Flags:   private net sent\n"
       "\n"
       "  ^AINTL 2:280/5 2:280/7\n"
       "  ^ATOPT 1\n"
       "  ^AMSGID: 2:280/7 5e6f7a8b\n"
       "  Hello Sam,\n"
       "  the point is set up.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    const CommandRun list = keltomsg({"list", c.area});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.output, c.list);
    const CommandRun show = keltomsg({"show", c.area, "last"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.output, c.show);
  }
}

}  // namespace
}  // namespace kelto::testing

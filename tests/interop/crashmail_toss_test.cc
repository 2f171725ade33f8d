// Messages that a real tosser wrote, read back through Kelto's stores:
// crashmail tosses a packet built here into a JAM area (echomail) and a
// *.msg netmail directory, and the stores' read side gives every header
// field and line as the packet carried it.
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

TEST(CrashmailToss, EchomailInJamAndNetmailInMsgReadBackThroughTheStores) {
  if (crashmailProgram().empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  ScratchDir scratch;
  const std::string jam = scratch.path() + "jam/test";
  const std::string netmail = scratch.path() + "netmail";
  fixtures::makeDirectories(netmail);
  fixtures::makeDirectories(scratch.path() + "jam/");
  const Crashmail crashmail(scratch.path() + "crashmail/", "2:280/5.1", "2:280/7.0",
                            {"NETMAIL \"NETMAIL\" 2:280/5.1 MSG \"" + netmail + "\"",
                             "AREA \"KELTO.TEST\" 2:280/5.1 JAM \"" + jam + "\"",
                             "EXPORT 2:280/7.0"});
  fixtures::writeWhole(crashmail.inbound() + "0000abcd.pkt", encodePacket(uplinkPacket()));
  const CrashmailRun toss = crashmail.run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  ASSERT_NE(toss.output.find("Imported messages:      2"), std::string::npos) << toss.output;

  std::vector<StoredMessage> echo;
  std::string error;
  ASSERT_TRUE(readArea("J" + jam, echo, error)) << error << "\n" << toss.output;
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
  ASSERT_TRUE(readArea("F" + netmail, net, error)) << error;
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

}  // namespace
}  // namespace kelto::testing

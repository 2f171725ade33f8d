// A netmail report that Kelto posted, exported by a real tosser: crashmail
// SCAN packs it for its destination, read from the report's INTL, FMPT and
// TOPT lines, and the packet (decoded here) carries the report as written.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/bbs_tree.h"
#include "fixtures/host_files.h"
#include "interop/command.h"
#include "interop/crashmail.h"
#include "interop/fts_packet.h"
#include "interop/store_reader.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* handle = ::opendir(dir.c_str())) {
    while (dirent* entry = ::readdir(handle)) {
      if (entry->d_type == DT_REG) names.emplace_back(entry->d_name);
    }
    ::closedir(handle);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CrashmailScan, KeltosCrashNetmailBetweenPointsIsExportedToTheDestinationsBoss) {
  if (crashmailProgram().empty())
    GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  ScratchDir scratch;
  // The sample BBS, posting with the sample netmail settings and template:
  // crash and kill-after-sent netmail from 2:280/5.1 to 2:280/7.2 into
  // C:\NETMAIL\, then the semaphore C:\MAILER\RESCAN.NOW.
  const std::string samples = std::string(KELTO_SOURCE_DIR) + "/samples/";
  fixtures::BbsTree tree(scratch.path() + "bbs", keltoUnderTest());
  tree.installSample(samples + "sample_bbs");
  tree.write("kelto/KELTO.CFG", fixtures::readWhole(samples + "netmail/KELTO.CFG"));
  tree.write("kelto/KELTO.MSG", fixtures::readWhole(samples + "KELTO.MSG"));
  tree.makeDirectory("mailer/");
  // A netmail directory that a tosser has used holds 1.msg, which tossers
  // keep as their high-water mark and never export.
  tree.write("netmail/1.msg", std::string(191, '\0'));

  const fixtures::RunOutcome posted = tree.run();
  ASSERT_EQ(posted.exitCode, 0) << posted.screen << posted.errors;
  ASSERT_TRUE(hasLine(posted.screen, "\xFE  Message #2 Saved...")) << posted.screen;

  const Crashmail crashmail(scratch.path() + "crashmail/", "2:280/5.1", "2:280/7.0",
                            {"ROUTE \"*:*/*.*\" \"2:280/7.0\" 2:280/5.1",
                             "NETMAIL \"NETMAIL\" 2:280/5.1 MSG \"" + tree.root() + "netmail\""});
  const CommandRun scan = crashmail.run({"SCAN"});
  ASSERT_EQ(scan.exitCode, 0) << scan.output;
  // The destination comes from the INTL and TOPT lines: a *.msg header has
  // neither zones nor points.
  EXPECT_NE(scan.output.find("Exporting message #2 from \"Kelto\" to \"Sam Sysop\" at 2:280/7.2"),
            std::string::npos)
      << scan.output;

  // Crash mail goes straight to the point's boss, 2:280/7 (net 118h, node
  // 7), as an unpacked crash packet.
  ASSERT_EQ(filesIn(crashmail.outbound()), std::vector<std::string>{"01180007.cut"}) << scan.output;
  Packet packet;
  std::string error;
  ASSERT_TRUE(
      decodePacket(fixtures::readWhole(crashmail.outbound() + "01180007.cut"), packet, error))
      << error;
  EXPECT_EQ(packet.orig.zone, 2);
  EXPECT_EQ(packet.orig.net, 280);
  EXPECT_EQ(packet.orig.node, 5);
  EXPECT_EQ(packet.dest.zone, 2);
  EXPECT_EQ(packet.dest.net, 280);
  EXPECT_EQ(packet.dest.node, 7);
  ASSERT_EQ(packet.messages.size(), 1u);

  // The template's header commands name sender, addressee and subject.
  const PackedMessage& report = packet.messages[0];
  EXPECT_EQ(report.from, "Kelto");
  EXPECT_EQ(report.to, "Sam Sysop");
  EXPECT_EQ(report.subject, "VIP call report");
  EXPECT_EQ(report.origNet, 280);
  EXPECT_EQ(report.origNode, 5);
  EXPECT_EQ(report.destNet, 280);
  EXPECT_EQ(report.destNode, 7);
  EXPECT_EQ(report.attribute & 0x0003, 0x0003) << "private and crash";

  const std::vector<std::string> lines = bodyLines(report.body);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "\x01"
            "FMPT 1");
  EXPECT_EQ(lines[1],
            "\x01"
            "TOPT 2");
  EXPECT_EQ(lines[2],
            "\x01"
            "INTL 2:280/7 2:280/5");
  for (const char* line :
       {"Hello Sam Sysop,", "John Doe has just called Lakeside BBS, on Tue,22-Dec-26 at 13:30:40.",
        "@F  the first name .............. John",
        "\x01"
        "PID: Kelto 1.03"}) {
    EXPECT_TRUE(holds(lines, line)) << line << "\n" << report.body;
  }

  // The report stays in the netmail directory, marked sent, still to be
  // killed by the mailer once it has left.
  std::vector<StoredMessage> stored;
  ASSERT_TRUE(readArea("F" + tree.root() + "netmail", stored, error)) << error;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].number, 2);
  EXPECT_TRUE(stored[1].isSent);
  EXPECT_TRUE(stored[1].isKillSent);
  EXPECT_TRUE(stored[1].isCrash);
}

}  // namespace
}  // namespace kelto::testing

// Whole BBS logs as a node leaves them: several calls under one separator,
// activities, a lost carrier after a sysop's hangup, the long log form, file
// names in other cases, a log far beyond 4 GiB, junk, and a log that the BBS
// goes on writing while the run reads it. Every line the scan shows and logs
// is compared, up to the run's ending.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/message_stores.h"
#include "fixtures/user_index.h"

namespace kelto::testing {
namespace {

const std::string kBullet = "\xFE";
const std::string kUserArrow = "\xFE  User \xCD\xCD\x10 ";

// The screen lines from the log scan to the run's ending: after the line of
// the RA configuration, up to the empty line before the contact notice.
std::vector<std::string> scanLines(const std::string& screen) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : linesOf(screen)) {
    if (in && line.empty()) break;
    if (in) lines.push_back(line);
    if (line.rfind(kBullet + "  Reading RA config....", 0) == 0) in = true;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Standard form: yesterday's last call, then today's separator, Jane Roe
// (EMSI, reading, an upload) and John Doe (browsing, a download, a door, a
// local message), whose call ends with the sysop's hangup and the lost
// carrier that follows it.
std::vector<std::string> standardLog() {
  return {"----------  Mon 21 Dec 26, RemoteAccess 2.62",
          "+ 23:50:01  Connect 9600/ARQ",
          "> 23:50:30  Old Timer on-line at 9600 baud, node 1",
          "+ 23:59:00  Old Timer off-line",
          "",
          "----------  Tue 22 Dec 26, RemoteAccess 2.62",
          "+ 13:02:11  Connect 28800/ARQ/V42BIS",
          "+ 13:02:12  EMSI session with 2:280/1",
          "> 13:02:40  Jane Roe on-line at 28800 baud, node 1",
          ": 13:05:13  Reading messages in area 1",
          ": 13:06:00  Upload: JANE.ZIP",
          "+ 13:09:58  Jane Roe off-line",
          "+ 13:30:05  Connect 28800/ARQ/V42BIS",
          "> 13:30:40  John Doe on-line at 28800 baud, node 1",
          ": 13:31:02  Browsing file area 3",
          ": 13:33:47  Download: SAMPLE.ZIP",
          ": 13:34:00  DOS shell: LORD",
          ": 13:35:20  Message #12 posted in Local message area 1",
          "! 13:44:00  Hung up by op",
          "! 13:44:01  Lost carrier",
          "+ 13:45:00  John Doe off-line"};
}

// The same day in the long form, the date on every line.
std::vector<std::string> expandedLog() {
  return {"----------  Tue 22 Dec 26, RemoteAccess 2.62",
          "> 22-Dec 13:02:40  Jane Roe on-line at 28800 baud, node 1",
          "+ 22-Dec 13:09:58  Jane Roe off-line",
          "> 22-Dec 13:30:40  John Doe on-line at 28800 baud, node 1",
          ": 22-Dec 13:33:47  Download: SAMPLE.ZIP",
          "! 22-Dec 13:44:00  Hung up by op",
          "! 22-Dec 13:44:01  Lost carrier",
          "+ 22-Dec 13:45:00  John Doe off-line"};
}

// A tree whose files stand in other cases than the program asks for them:
// the log path in CONFIG.RA and the names on disk differ from each other.
// The user index knows John Doe, not Jane Roe.
class MixedCaseTree : public RunTree {
 public:
  explicit MixedCaseTree(bool johnIsVip) {
    tree().writeRaConfig({"C:\\Ra", "c:\\ra\\Ra.Log"});
    ::unlink((tree().raDir() + "RA.LOG").c_str());
    tree().write("ra/UsersIdx.Bbs", fixtures::buildUserIndex({fixtures::userRecord("john doe")}));
    tree().write("ra/vip.ctl",
                 fixtures::crlfLines({"Jim Bob", johnIsVip ? "  JOHN DOE" : "John Do"}));
  }
  void writeLog(const std::vector<std::string>& lines) { tree().writeRaLog(lines, "ra.log"); }
  std::string vipList() { return tree().root() + "ra\\VIP.CTL"; }
};

TEST(DetectLogs, EveryScanLineUpToTheEndingOnLinux) {
  const std::string dropped = "!  User dropped carrier....";
  const std::string hangup = "*  Authorized hangup : Hung up by op";
  struct Case {
    const char* name;
    bool expanded;
    bool johnIsVip;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // every line after the RA configuration's
  } cases[] = {
      {"standard form, a VIP in test mode",
       false,
       true,
       {"/T"},
       {kBullet + "  Scanning RA logfile: c:\\ra\\Ra.Log", dropped, hangup,
        kUserArrow + "John Doe ", "", kBullet + "  Yep, this is a VIP call!",
        kBullet + "  Jane Roe  NOT IN USER FILE!", kUserArrow + "John Doe ", "",
        kBullet + "  Yep, this is a VIP call!", "template", kBullet + "  Check settings: ok",
        kBullet + "  Check addresses: ok", kBullet + "  Check message base H001C:\\MSGBASE\\: ok"}},
      {"standard form, a regular caller",
       false,
       false,
       {},
       {kBullet + "  Scanning RA logfile: c:\\ra\\Ra.Log", dropped, hangup,
        kUserArrow + "John Doe ", "", "!  Not a VIP Caller",
        kBullet + "  Jane Roe  NOT IN USER FILE!", kUserArrow + "John Doe ", "",
        "!  Not a VIP Caller", kBullet + "  Just a regular caller..."}},
      {"long form: the scan ends at John Doe's on-line line",
       true,
       false,
       {},
       {kBullet + "  Scanning RA logfile: c:\\ra\\Ra.Log", dropped, hangup,
        kUserArrow + "John Doe ", "", "!  Not a VIP Caller",
        kBullet + "  Just a regular caller..."}},
  };
  for (Case& c : cases) {
    MixedCaseTree bbs(c.johnIsVip);
    std::vector<std::string> settings{"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                      "MSGBASE=C:\\MSGBASE\\", "NODROP=Hung up by op"};
    if (c.expanded) {
      settings.push_back("EXPANDEDLOG");
      settings.push_back("COPYCOLUMN=20");
    }
    bbs.tree().writeProgramConfig(settings);
    bbs.writeLog(c.expanded ? expandedLog() : standardLog());
    // The list's line stands between the name and the finding.
    for (std::string& line : c.shown) {
      if (line.empty()) line = kBullet + "  Scanning " + bbs.vipList();
      if (line == "template") {
        line = kBullet + "  Check report template " + bbs.programDir() + "KELTO.MSG: ok";
      }
    }

    const fixtures::RunOutcome outcome = bbs.run({.args = c.args});
    ASSERT_EQ(outcome.exitCode, 0) << c.name;
    EXPECT_EQ(joined(scanLines(outcome.screen)), joined(c.shown)) << c.name;
    EXPECT_EQ(logEvents(bbs.tree().activityLog()),
              (std::vector<std::string>{"Log Scanned: c:\\ra\\Ra.Log", "RA reports Carrier Lost!",
                                        "Authorized hangup: Hung up by op", ""}))
        << c.name;
  }
}

// A log whose call stands behind gigabytes of older text, or that holds
// nothing the BBS writes: the run still ends cleanly.
TEST(DetectLogs, HugeAndJunkLogs) {
  {
    MixedCaseTree bbs(true);
    bbs.writeLog(standardLog());
    const std::string path = bbs.tree().raDir() + "ra.log";
    const std::string tail = bbs.tree().read("ra/ra.log");
    // 5 GiB of NUL bytes (a sparse file), then the log.
    ASSERT_TRUE(fixtures::writeSparseLog(path, (uint64_t{5} << 30) + tail.size(), tail));
    const fixtures::RunOutcome outcome = bbs.run({.args = {"/T"}});
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(hasLine(outcome.screen, kUserArrow + "John Doe ")) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Yep, this is a VIP call!"));
  }
  {
    MixedCaseTree bbs(true);
    // Two megabytes of noise with line ends, end-of-file marks, NULs and
    // near misses of the texts the scan looks for, but no on-line line and
    // no separator.
    std::string junk;
    uint32_t state = 12345;
    const std::string pieces[] = {
        "\r\n",    "\n",       "\r",        "\x1A",       std::string(1, '\0'),
        "on-line", "off-line", "---------", "Lost carrie"};
    while (junk.size() < (2u << 20)) {
      state = state * 1103515245u + 12345u;
      if ((state >> 16) % 5 == 0)
        junk += pieces[(state >> 8) % std::size(pieces)];
      else
        junk += static_cast<char>(state >> 24);
    }
    bbs.tree().write("ra/ra.log", junk);
    // Read line by line at every kind of line end, it holds nothing that is
    // a call.
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(joined(scanLines(outcome.screen)),
              joined({kBullet + "  Scanning RA logfile: c:\\ra\\Ra.Log",
                      "!  No call found in c:\\ra\\Ra.Log"}));
    EXPECT_EQ(logEvents(bbs.tree().activityLog()),
              (std::vector<std::string>{"Log Scanned: c:\\ra\\Ra.Log",
                                        "No call found in c:\\ra\\Ra.Log", ""}));
  }
}

// A log written with LF or CR line ends alone, or with a mix, is read
// line by line as a CR LF log is: the VIP call, its activities and its
// off-line time come out alike.
TEST(DetectLogs, EveryKindOfLineEndReadsAlike) {
  auto withEnds = [](const std::string& crlf, const std::vector<std::string>& ends) {
    std::string out;
    size_t line = 0;
    for (size_t at = 0; at < crlf.size();) {
      const size_t end = crlf.find("\r\n", at);
      out += crlf.substr(at, end - at) + ends[line++ % ends.size()];
      at = end + 2;
    }
    return out;
  };
  std::vector<std::string> expected;
  for (const std::vector<std::string>& ends :
       {std::vector<std::string>{"\r\n"}, {"\n"}, {"\r"}, {"\n", "\r", "\r\n"}}) {
    SCOPED_TRACE(ends.size() == 1
                     ? std::to_string(ends[0].size()) + " " + std::to_string(ends[0][0])
                     : "mixed");
    VipTree bbs;
    bbs.tree().write("ra/RA.LOG", withEnds(bbs.tree().read("ra/RA.LOG"), ends));
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Yep, this is a VIP call!")) << outcome.screen;
    std::vector<std::string> report;
    const std::string text = bbs.hudsonText();
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\r', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.find("MSGID") == std::string::npos) report.push_back(line);
      at = end + 1;
    }
    EXPECT_NE(joined(report).find("* Caller OffLine at"), std::string::npos) << joined(report);
    if (expected.empty()) expected = report;
    EXPECT_EQ(joined(report), joined(expected));
  }
}

// The BBS of another node appends calls to the same log, a piece of a line
// at a time, while runs read it: each run sees the log as it stood when it
// opened it, whole calls and a partly written last line, and ends cleanly.
TEST(DetectLogs, LogWrittenWhileRead) {
  MixedCaseTree bbs(true);
  bbs.writeLog(standardLog());
  const std::string path = bbs.tree().raDir() + "ra.log";
  std::atomic<bool> stop{false};
  std::atomic<int> callsWritten{0};
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return;
    const std::string call = kSeparatorLine + std::string("\r\n") +
                             "> 14:00:00  John Doe on-line at 28800 baud, node 2\r\n"
                             ": 14:01:00  Download: MORE.ZIP\r\n"
                             "+ 14:02:00  John Doe off-line\r\n";
    while (!stop) {
      for (size_t at = 0; at < call.size() && !stop; at += 7) {
        if (::write(fd, call.data() + at, std::min<size_t>(7, call.size() - at)) < 0) break;
        ::usleep(50);
      }
      ++callsWritten;
    }
    ::close(fd);
  });
  // From the first whole call on, the nearest separator has one call under it.
  while (callsWritten == 0) ::usleep(1000);
  for (int run = 0; run < 6; ++run) {
    const fixtures::RunOutcome outcome = bbs.run({.args = {"/T"}});
    const std::vector<std::string> lines = scanLines(outcome.screen);
    // A separator with no whole line of a call under it yet holds no call.
    const bool noCall = hasLine(outcome.screen, "!  No call found in c:\\ra\\Ra.Log");
    EXPECT_EQ(outcome.exitCode, noCall ? 1 : 0) << outcome.screen;
    EXPECT_EQ(outcome.screen.find("Error reading RA logfile"), std::string::npos) << outcome.screen;
    // At most one call under the nearest separator; when a whole on-line
    // line was there, it is John Doe's and he is found.
    size_t users = 0;
    for (const std::string& line : lines) {
      if (line.rfind(kUserArrow, 0) != 0) continue;
      ++users;
      EXPECT_EQ(line, kUserArrow + "John Doe ");
    }
    EXPECT_LE(users, 1u) << joined(lines);
    if (users == 1) {
      EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Yep, this is a VIP call!"));
    }
  }
  stop = true;
  writer.join();
}

}  // namespace
}  // namespace kelto::testing

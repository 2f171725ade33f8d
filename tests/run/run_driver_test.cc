/*
 * Runs the program's driver against a fake platform, with a scratch directory as drive C:, and
 * compares the exit code, the screen lines with their attributes and the text of kelto.log. The
 * fixture builds a small tree that a run can work on, and a test changes the one file or variable
 * it is about before it starts the run. A run ends by throwing ProcessExit, which the helpers
 * catch and turn into a code. Later tests skip the whole run and call setDefaults,
 * announceVipReport, exitProgram and buildStampText directly, with state they set up themselves.
 */
#include "run/run_driver.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bbs_tree.h"
#include "fixtures/ra_config.h"
#include "platform/testing/test_platform.h"
#include "shared/program_config.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

constexpr char kSeparator[] = "----------  Tue 22 Dec 26, RemoteAccess 2.62";

// A BBS tree in a scratch directory and a test platform whose program lives
// in its kelto/ directory; C: is the scratch root.
class DriverTest : public ::testing::Test {
 protected:
  // KELTO_DRIVE_C ties the DOS paths to the tree: C:\RA\RA.LOG in the built CONFIG.RA is the
  // ra/RA.LOG written here. John Doe in VIP.CTL is the name that makes a caller a VIP in the tests
  // below.
  DriverTest() {
    scratch.makeDirectory("kelto");
    scratch.makeDirectory("ra");
    test.system.setProgramPath(scratch.path() + "kelto/KELTO");
    test.system.setEnv("KELTO_DRIVE_C", scratch.path());
    test.system.setEnv("RA", "C:\\RA");
    scratch.write("kelto/KELTO.CFG",
                  "SYSOP=Sam Sysop\r\nBOARD=001\r\nBASETYPE=H\r\nMSGBASE=C:\\MSGBASE\\\r\n");
    scratch.write("ra/CONFIG.RA", fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"}));
    scratch.write("ra/RA.LOG", fixtures::crlfLines({kSeparator, "+ 13:45:00  Jim Bob off-line"}));
    scratch.write("ra/VIP.CTL", "John Doe\r\n");
    // Tests look for 3 wherever text is written in the colour the program found, so this value and
    // their expectations must change together.
    test.screen.setAttribute(3);
  }

  // Gives the exit code carried by ProcessExit. If runKelto returns without throwing, the result
  // is -1, a code no test expects, so such a run fails wherever the code is checked.
  int run(const std::vector<std::string>& parameters = {}) {
    try {
      runKelto(test.platform, parameters);
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    return -1;
  }

  // The completed screen lines from the first status line on (after the
  // four banner lines).
  std::vector<ScreenLine> status() const {
    // With four lines or fewer the result is empty, not a range past the end. Tests that index it
    // with [] therefore check the size first.
    const std::vector<ScreenLine>& lines = test.screen.lines();
    return lines.size() > 4 ? std::vector<ScreenLine>(lines.begin() + 4, lines.end())
                            : std::vector<ScreenLine>();
  }

  std::string logText() const { return scratch.read("kelto/kelto.log"); }

  // Members are destroyed in reverse order, so the platform goes before the directory it works in.
  ScratchDir scratch;
  TestPlatform test;
};

TEST_F(DriverTest, BannerLinesTheirAttributesAndTheWindowBelow) {
  ASSERT_EQ(run(), 0);
  const std::vector<ScreenLine>& lines = test.screen.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "Kelto - Version 1.03");
  // "Kelto - Version " is 16 characters in attribute 11, and "1.03" is the 4 after it in 15.
  std::vector<uint8_t> title(16, 11);
  title.insert(title.end(), 4, 15);
  EXPECT_EQ(lines[0].attributes, title);
  EXPECT_EQ(lines[1].attributes.front(), 14);
  EXPECT_EQ(lines[1].attributes.back(), 3);
  const std::string& compiled = lines[2].text;
  ASSERT_EQ(compiled.rfind("Compiled: ", 0), 0u);
  EXPECT_EQ(lines[2].attributes[0], 11);
  // "Compiled: " fills columns 0 to 9, so column 10 is the first character of the build stamp.
  EXPECT_EQ(lines[2].attributes[10], 15);
  // The stamp's length varies with the day (2-Jan or 22-Dec), so the place of this text has to be
  // searched for. Counted from its start, the four spaces and "Dual Mode: " take 15 characters,
  // which puts the O of OFF at dual + 15.
  const size_t dual = compiled.find("    Dual Mode: OFF");
  ASSERT_NE(dual, std::string::npos);
  EXPECT_EQ(lines[2].attributes[dual], 3);
  EXPECT_EQ(lines[2].attributes[dual + 15], 11);
  EXPECT_EQ(lines[3].text.size(), 79u);
  EXPECT_EQ(lines[3].attribute, 12);
  EXPECT_EQ(test.screen.clearCount(), 1);
  // The banner takes rows 1 to 4, so the window for all later output begins at row 5.
  EXPECT_EQ(test.screen.window().y1, 5);
  EXPECT_EQ(test.screen.window().y2, 25);
  EXPECT_EQ(status().at(0).attribute, 3);
}

TEST_F(DriverTest, LanguageCommandsDrawNoBanner) {
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"DUMP", "/P"},
        std::vector<std::string>{"lang", "NOSUCH.TXT", "/P"}}) {
    SCOPED_TRACE(parameters[0]);
    // Only the screen's record is dropped between the two runs. The keyboard's delays add up, so
    // the last check covers the runs made so far, both of them given /P.
    test.screen.forget();
    run(parameters);  // how they end is the language file's business
    EXPECT_EQ(test.screen.clearCount(), 0);
    const std::vector<std::string> texts = test.screen.texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Kelto - Version 1.03"), texts.end());
    EXPECT_TRUE(test.keyboard.delays().empty());  // no pause
  }
}

TEST_F(DriverTest, HelpReadsTheConfigurationOnALineOfItsOwnFirst) {
  ASSERT_EQ(run({"?"}), 0);
  ASSERT_FALSE(status().empty());
  // Here the path stands alone, while an ordinary run puts "Reading program configuration: "
  // before it on the same line.
  EXPECT_EQ(status()[0].text, scratch.path() + "kelto/KELTO.CFG");
  EXPECT_EQ(test.screen.texts().back(), "Thank you for running Kelto!");
}

TEST_F(DriverTest, RaNotSetIsAGraveErrorAndTheStartupAttributeComesBack) {
  test.system.unsetEnv("RA");
  ASSERT_EQ(run(), 1);
  std::vector<ScreenLine> lines = status();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "\a!  RA Enviornment variable not set");
  EXPECT_EQ(lines[0].attribute, 12);
  EXPECT_EQ(lines[2].attribute, test.screen.startupAttribute());  // the notice
  // The second line end is the empty line that exitProgram adds after a run that has logged
  // something.
  EXPECT_NE(logText().find(" : RA Enviornment not set!\r\n\r\n"), std::string::npos);
}

TEST_F(DriverTest, NetWithEchoIsRefusedInThreeColours) {
  scratch.write("kelto/KELTO.CFG", "NET\r\nECHO\r\n");
  ASSERT_EQ(run(), 1);
  std::vector<ScreenLine> lines = status();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1].text, "\a!  You cannot specify EchoMessage and Netmail together!");
  EXPECT_EQ(lines[1].attribute, 14);
  EXPECT_EQ(lines[2].attribute, 12);
  EXPECT_EQ(lines[3].text, "!  Please check your configuration...");
  EXPECT_EQ(lines[3].attribute, 11);
  EXPECT_EQ(lines[4].text, "");
  // The refusal is shown on the screen only. As nothing was logged, the exit adds no separating
  // line either, and the log file is never created.
  EXPECT_FALSE(scratch.exists("kelto/kelto.log"));
}

TEST_F(DriverTest, ModeNotesAreHighlightedAndOrdinaryTextFollows) {
  // The control file's path follows /F with no space between. How the run ends is not checked,
  // only its first three status lines.
  run({"/T", "/F" + scratch.path() + "ra/VIP.CTL"});
  std::vector<ScreenLine> lines = status();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "?  Test Mode - No message");
  EXPECT_EQ(lines[0].attribute, 11);
  EXPECT_EQ(lines[1].text, "?  Using specified control file...");
  EXPECT_EQ(lines[1].attribute, 11);
  EXPECT_EQ(lines[2].text.rfind("\xFE  Reading program configuration: ", 0), 0u);
  EXPECT_EQ(lines[2].attribute, 3);
}

TEST_F(DriverTest, EndingsAfterTheScan) {
  // Each case is one RA.LOG and what the run must make of it. The screen text has to equal a whole
  // status line, and an empty logLine means that the log is not looked at.
  struct Case {
    const char* name;
    std::vector<std::string> log;
    std::string screen;   // expected among the status lines
    std::string logLine;  // expected among the log's events ("" = none)
    int exitCode;
  };
  // John Doe is in the tree's VIP.CTL and Jane Roe is not, which is what separates the VIP case
  // from the regular one.
  const std::string online = "> 13:30:40  John Doe on-line at 28800 baud";
  const std::string lost = "! 13:40:00  Lost carrier";
  const Case cases[] = {
      {"incomplete",
       {kSeparator, "> 13:30:40  1234 on-line at 2400", lost},
       "?  Incomplete Connection, no message posted",
       "Incomplete connection, no message sent",
       0},
      {"blam",
       {lost},
       "!  BLAM!!... never even got started...",
       "Connection not fully established!",
       0},
      // The tree has no KELTO.MSG: the report is due and not saved.
      {"vip after a lost carrier",
       {kSeparator, online, ": 13:31:00  Reading messages", lost},
       "\xFE  Posting message to Sysop: Sam Sysop, in Msg Board #001",
       "Posted message to Sysop: Sam Sysop, in Msg Board #001",
       1},
      {"regular",
       {kSeparator, "> 13:30:40  Jane Roe on-line at 28800 baud"},
       "\xFE  Just a regular caller...",
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.write("ra/RA.LOG", fixtures::crlfLines(c.log));
    // Emptied for each case, or an event logged by an earlier case could satisfy the search below.
    scratch.write("kelto/kelto.log", "");
    test.screen.forget();
    EXPECT_EQ(run(), c.exitCode);
    bool shown = false;
    for (const ScreenLine& line : status()) shown |= line.text == c.screen;
    EXPECT_TRUE(shown) << c.screen;
    if (!c.logLine.empty()) {
      // The search starts at " : " and runs to the line end, so whatever precedes the event on its
      // line is not compared.
      EXPECT_NE(logText().find(" : " + c.logLine + "\r\n"), std::string::npos) << logText();
    }
  }
}

TEST_F(DriverTest, KeltoHomeIsTheProgramDirectory) {
  test.system.setEnv("KELTO_HOME", scratch.path() + "home");
  // This local hides the fixture's run(). The same state goes through setDefaults four times, so
  // each call must set programDir anew and not keep the value before it.
  RunState run(test.platform);
  setDefaults(run);
  // The directory gets a closing separator in the path's own style: "/" here, a backslash for
  // C:\KELTO, and nothing more where one is already there.
  EXPECT_EQ(run.environment.programDir, scratch.path() + "home/");
  test.system.setEnv("KELTO_HOME", "C:\\KELTO");
  setDefaults(run);
  EXPECT_EQ(run.environment.programDir, "C:\\KELTO\\");
  test.system.setEnv("KELTO_HOME", "/srv/bbs/kelto/");
  setDefaults(run);
  EXPECT_EQ(run.environment.programDir, "/srv/bbs/kelto/");
  test.system.setEnv("KELTO_HOME", "");
  setDefaults(run);
  EXPECT_EQ(run.environment.programDir, scratch.path() + "kelto/");
}

// Screen and log wording differ in small ways that are compared to the letter: the log leaves out
// "(EchoMail)", and with MSGTO it has no space before the mail path.
TEST_F(DriverTest, AnnouncementsOfTheThreeKinds) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    std::string screen;
    std::string logLine;
  };
  const Case cases[] = {
      {"netmail to msgTo",
       {"NET", "MSGTO=Co Sysop", "TONODE=2:280/2", "MAILPATH=c:\\mail\\"},
       "\xFE  Posting NetMail to Sysop: Co Sysop @ 2:280/2 (c:\\mail\\)",
       "Posted NetMail to Sysop: Co Sysop @ 2:280/2(c:\\mail\\)"},
      {"netmail to the sysop",
       {"NET", "SYSOP=Sam Sysop", "TONODE=2:280/2", "MAILPATH=c:\\mail\\"},
       "\xFE  Posting NetMail to Sysop: Sam Sysop, @ 2:280/2 (c:\\mail\\)",
       "Posted NetMail to Sysop: Sam Sysop, @ 2:280/2 (c:\\mail\\)"},
      {"echomail",
       {"ECHO", "SYSOP=Sam Sysop", "BOARD=007"},
       "\xFE  Posting message to Sysop: Sam Sysop, in Msg Board #007 (EchoMail)",
       "Posted message to Sysop: Sam Sysop, in Msg Board #007"},
      // A JAM area is named by its path; a BOARD line left over is not shown.
      {"JAM",
       {"BASETYPE=J", "SYSOP=Sam Sysop", "BOARD=001", "MSGBASE=C:\\JAM\\VipRep"},
       "\xFE  Posting message to Sysop: Sam Sysop, in JAM area C:\\JAM\\VipRep",
       "Posted message to Sysop: Sam Sysop, in JAM area C:\\JAM\\VipRep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state per case keeps settings such as NET from reaching the next one. No setDefaults
    // runs here, so programDir, where kelto.log goes, is set by hand.
    RunState run(test.platform);
    run.environment.programDir = scratch.path() + "kelto/";
    for (const std::string& line : c.config) applyConfigLine(line, run.environment, run.config);
    // The trailing space belongs to the name and is expected again in the "VIP Caller" line.
    run.session.callerName = "John Doe ";
    scratch.write("kelto/kelto.log", "");
    test.screen.forget();
    announceVipReport(run);
    ASSERT_EQ(test.screen.texts(), std::vector<std::string>{c.screen});
    const std::string log = logText();
    EXPECT_NE(log.find(" : " + c.logLine + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : VIP Caller: John Doe \r\n"), std::string::npos) << log;
  }
}

// A keyboard whose key arrives after a number of 1-millisecond delays.
class LateKeyboard : public ScriptedKeyboard {
 public:
  explicit LateKeyboard(uint32_t after) : after_(after) {}
  // The base class records the delay first, so the count includes the current one: with after_ at
  // 250 the key arrives during the 250th delay. Comparing with == adds it just once.
  void delayMs(uint32_t ms) override {
    ScriptedKeyboard::delayMs(ms);
    if (delays().size() == after_) addKey('x');
  }

 private:
  uint32_t after_;
};

// A screen that remembers the attribute the pause prompt was written in.
class PromptScreen : public RecordingScreen {
 public:
  // The prompt is wiped from its line later, so its attribute must be caught while it is written.
  // A value still at -1 means that no prompt came.
  void write(std::string_view text) override {
    if (text.find("Program paused") != std::string_view::npos) promptAttribute = attribute();
    RecordingScreen::write(text);
  }
  int promptAttribute = -1;
};

struct ExitRun {
  int code = -1;
  PromptScreen screen;
  uint64_t waitedMs = 0;
  size_t keysLeft = 0;
};

// exitProgram with the given keyboard, waiting keys and log state.
void runExit(Keyboard& keyboard, RecordingScreen& screen, bool pause, bool logged, ExitRun& result,
             ScratchDir& scratch) {
  // Only the files come from the TestPlatform. Screen and keyboard are the caller's, so a test can
  // inspect them after the exit.
  FakeSystem system;
  TestPlatform files;
  Platform platform{files.files, system, screen, keyboard};
  RunOptions options;
  options.pauseAtExit = pause;
  RunEnvironment environment;
  environment.programDir = scratch.path();
  ProgramConfig config;
  FileActivityLog log(platform, options, environment, config);
  // This one line decides whether kelto.log exists when exitProgram begins.
  if (logged) log.logLine("something");
  screen.setAttribute(3);
  try {
    exitProgram(platform, log, options, 0);
  } catch (const ProcessExit& exit) {
    result.code = exit.code;
  }
}

TEST(ExitProgram, NoticeThenStartupAttributeThenTheSeparatingLine) {
  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged);
    ScratchDir scratch;
    ScriptedKeyboard keyboard;
    ExitRun result;
    runExit(keyboard, result.screen, false, logged, result, scratch);
    EXPECT_EQ(result.code, 0);
    const std::vector<ScreenLine>& lines = result.screen.lines();
    // One empty line, four in the attribute 3 set before the call, and a last one in 14.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, "");
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(lines[i].attribute, 3) << i;
    EXPECT_EQ(lines[5].attribute, 14);
    EXPECT_EQ(result.screen.attribute(), result.screen.startupAttribute());
    EXPECT_EQ(keyboard.delays().size(), 0u);
    const std::string log = scratch.read("kelto.log");
    if (logged) {
      // One line end closes the last entry and the other is the separating line. On a log shorter
      // than four bytes substr would throw.
      EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
    } else {
      EXPECT_FALSE(scratch.exists("kelto.log"));
    }
  }
}

TEST(ExitProgram, PauseDiscardsWaitingKeysAndWaitsTenSeconds) {
  ScratchDir scratch;
  ScriptedKeyboard keyboard("ab");
  ExitRun result;
  runExit(keyboard, result.screen, true, false, result, scratch);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(keyboard.keysLeft(), 0u);
  // The keys "ab" were waiting before the pause and must not end it, so it runs its full length:
  // 10000 delays of 1 ms are 10 seconds.
  EXPECT_EQ(keyboard.delays(), std::vector<uint32_t>(10000, 1));
  // The prompt was written in attribute 15 and then wiped off its line.
  EXPECT_NE(result.screen.stream().find("Program paused (10 sec)  press any key to Exit...  \r"),
            std::string::npos);
  EXPECT_EQ(result.screen.promptAttribute, 15);
  EXPECT_EQ(result.screen.partialLine().text, "");
  EXPECT_EQ(result.screen.attribute(), result.screen.startupAttribute());
}

TEST(ExitProgram, PauseEndsAtAKeyWithoutReadingIt) {
  ScratchDir scratch;
  LateKeyboard keyboard(250);
  ExitRun result;
  runExit(keyboard, result.screen, true, false, result, scratch);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(keyboard.delays().size(), 250u);
  // The key that ends the pause is noticed but left waiting in the keyboard, unlike keys pressed
  // before the pause, which are thrown away.
  EXPECT_EQ(keyboard.keysLeft(), 1u);
}

// The inputs have the form of __DATE__ and __TIME__, where a one-digit day is padded with a space
// that the result drops. Hours above 12 lose 12 (15 becomes 03 pm), 12 stays 12 pm, and midnight
// stays 00 am.
TEST(BuildStampText, DayMonthYearAtTwelveHourTime) {
  EXPECT_EQ(buildStampText("Dec 22 2026", "15:04:05"), "22-Dec-2026 at 03:04:05 pm");
  EXPECT_EQ(buildStampText("Jan  2 2027", "09:30:00"), "2-Jan-2027 at 09:30:00 am");
  EXPECT_EQ(buildStampText("Jul 14 2026", "12:00:59"), "14-Jul-2026 at 12:00:59 pm");
  EXPECT_EQ(buildStampText("Jul 14 2026", "00:10:00"), "14-Jul-2026 at 00:10:00 am");
}

}  // namespace
}  // namespace kelto::testing

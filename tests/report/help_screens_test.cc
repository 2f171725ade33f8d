/*
 * These tests play the help menu from start to end with scripted keys and then examine what was
 * left on the screen. The constructor of the run helper shows the menu until it quits or input
 * ends; the recording screen splits its lines into pages at each clear, and the keyboard notes
 * what the screen showed each time a read had to wait. Comparing the pages gives the texts,
 * comparing the waits gives the pauses. Prompts that are overwritten appear only in the waits and
 * the raw stream, never in a finished page.
 */
#include "report/help_screens.h"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"

namespace kelto::testing {
namespace {

// A recording screen that, like a real one, sends the cursor home when it is
// cleared: the line being written ends there, and each clear starts a page.
class PagedScreen : public RecordingScreen {
 public:
  PagedScreen() : RecordingScreen(3) {}
  void clearScreen() override {
    // Has to come before the page start is noted: the prompt with its echoed key is still an
    // unfinished line, and completing it here makes it the last line of the old page instead of
    // the first of the new one.
    if (!partialLine().text.empty()) RecordingScreen::writeLine("");
    pageStarts.push_back(lines().size());
    RecordingScreen::clearScreen();
  }
  // The texts of the lines written after the n-th clear, up to the next.
  std::vector<std::string> page(size_t n) const {
    std::vector<std::string> texts;
    const size_t end = n + 1 < pageStarts.size() ? pageStarts[n + 1] : lines().size();
    for (size_t i = pageStarts.at(n); i < end; ++i) texts.push_back(lines()[i].text);
    return texts;
  }
  // Count of finished lines at each clear; its size is therefore the number of pages shown.
  std::vector<size_t> pageStarts;
};

// Keys that arrive in presses: each group of keys is waiting together, and
// the next group comes only when a read finds nothing waiting (a held key is
// one group of repeats). What the screen's current line shows at each such
// wait is kept. After the last group, input has ended.
class PressingKeyboard : public ScriptedKeyboard {
 public:
  // Keeps a reference to the screen, so the screen must outlive the keyboard.
  PressingKeyboard(const RecordingScreen& screen, std::vector<std::string> presses)
      : screen_(screen), presses_(std::move(presses)) {}

  // True only for what is left of the current group. A loop that empties the keyboard thus stops
  // at the end of a held key and doesn't eat the next press.
  bool keyPressed() override { return !waiting_.empty(); }
  int readKey() override {
    if (waiting_.empty()) {
      // Noted before the next group is fetched, and also when input has ended, so the last wait of
      // a run is counted as well.
      shownAtWaits.push_back(screen_.partialLine());
      linesAtWaits.push_back(screen_.lines().size());
      // The position doesn't move, so every later read reports the end again.
      if (next_ == presses_.size()) return kEndOfInput;
      // A group must hold at least one key, because its first is taken straight away below.
      waiting_ = presses_[next_++];
    }
    // Through unsigned char, so that codes from 128 up don't turn negative.
    const int key = static_cast<unsigned char>(waiting_.front());
    waiting_.erase(0, 1);
    return key;
  }

  std::vector<ScreenLine> shownAtWaits;
  std::vector<size_t> linesAtWaits;  // lines completed by each wait

 private:
  const RecordingScreen& screen_;
  std::vector<std::string> presses_;
  size_t next_ = 0;
  std::string waiting_;
};

// The menu without its prompt, which menuWith adds as the tenth line. Tests rely on the positions:
// the title and its rule are 0 and 1, the choices start at 2 and the empty line is 8.
const std::vector<std::string> kMenu = {
    "  Kelto Help Menu",
    "~~~~~~~~~~~~~~~~~~~",
    "<A>uthor Contact",
    "<S>tartup Commands",
    "<C>onfiguration Keywords",
    "<M>essage Macros",
    "<L>inux: Environment and Files",
    "<Q>uit",
    "",
};

// Page texts are compared exactly, so spelling and spacing must follow the program's output, odd
// words included. At 23 lines this page is too long for the smallest window the terminal test
// uses.
const std::vector<std::string> kStartupPage = {
    "",
    " Kelto Startup Commands: ",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "Switches must be preceeded by a minus (-), or a slash (/)",
    "and seperated by one or more spaces.",
    "Any combination of switches, in any order, any case, except",
    "alternate filenames should be the LAST item.",
    "",
    " /L - Disable writting errors to the log file.",
    " /P - Pause for 10 seconds after run. Any key clears pause.",
    " /T - Test Mode: Run full, but do not write message.",
    " /LANG <TextFile>",
    "      Compiles specified text file into LANG.VIP",
    " /C - Use alternate config file.",
    "      Example: /Ce:\\ra\\echo.cfg - No space between \"C\" and filename.",
    " /F - Specify alternate control file to use for name comparison.",
    "      No space between \"F\" and filename.",
    "      EXAMPLE:  /fc:\\temp\\user.chk",
    "      Must be last item on command line!",
    " /D - Same as /F, BUT... causes Kelto to process BOTH the VIP.CTL",
    "      and the supplied Alternate File together. First the VIP file",
    "      then the Alternate.",
    "      Must be last item on command line!",
};

// The page pauses after its first 19 lines, yet no [-More-] stands here: the ToNode line is
// written over that prompt.
const std::vector<std::string> kKeywordsPage = {
    " Kelto Configuration Keywords",
    "-----------------------------------------------------------------",
    "MsgBase       : Path to HUD/JAM message base for Sysop message.",
    "BaseType      : Type of above msgbase, H or J.",
    "Board         : Board number, zero padded to three digits.",
    "Echo          : Use to specify this is an EchoMail Board/Message.",
    "Origin        : An Origin line may be defined for the message (Echo)",
    "Sysop         : Name to use for Sysop.",
    "System        : Name of your BBS.",
    "NoDrop        : Up to 10 seperate NoDrop, string to clear Dropped flag.",
    "LogFile       : Log file for KELTO to create/maintain.",
    "ExpandedLog   : Tell KELTO you use the EXPANDED RA.LOG format.",
    "CopyColumn    : Column position to start parsing User Name (24 for Exp).",
    "BadNameMask   : More characters to scan for, to determine Bad Connection.",
    "Net           : Specifies Sysop message to Netmail.",
    "Semaphore     : Mailer \"Re-Scan\" semaphore file, full path+name.",
    "Crash         : Send Netmail (off system) CRASH.",
    "Kill          : Kill Netmail Message after sending.",
    "FromNode      : Your netmail addresse, should be defined if you have mailer.",
    "ToNode        : Destination address, if off system.",
    "MsgTo         : Message addressee, if not to defined Sysop.",
    "MailPath      : Where the netmail report should be written.(*.MSG)",
    "** Refer to SAMPLE.CFG and KELTO.DOC for more detailed information. **",
};

const std::vector<std::string> kMacrosPage = {
    "",
    " Kelto Message Macros",
    "~~~~~~~~~~~~~~~~~~~~~~",
    "If you need to use @ in text, do it like: @@ ",
    "",
    "         @F :  Users First Name",
    "         @L :  Users Last Name",
    "         @N :  Users Full Name",
    "         @B :  BBS System Name",
    "         @S :  Sysops Name",
    "         @T :  Logon Time",
    "         @D :  Logon Date",
    "         @C :  Name of VIP control file used",
    "",
};

// Written at the closing pause of a page and then wiped, so tests look for it in the waits and not
// in the page texts.
const std::string kContinue = "<Hit yer favorite key now to continue>";

// One whole visit to the help menu: once the constructor returns, the menu has ended and the
// members can be examined. The script needn't finish with Q, because running out of keys ends the
// menu too.
struct HelpRun {
  explicit HelpRun(std::vector<std::string> presses, std::string sysop = "Sam Sysop",
                   int pageRows = 0)
      : keyboard(screen, std::move(presses)) {
    config.sysopName = sysop;
    screen.setPageRows(pageRows);
    showHelpMenu(platform, config);
  }
  // The texts on the prompt line at each wait, in order, without their colours.
  std::vector<std::string> waitTexts() const {
    std::vector<std::string> texts;
    for (const ScreenLine& line : keyboard.shownAtWaits) texts.push_back(line.text);
    return texts;
  }

  // The order of these members matters: the keyboard takes the screen, and the platform takes the
  // screen, the system and the keyboard, so each must be declared before its user.
  PagedScreen screen;
  PressingKeyboard keyboard;
  FakeSystem system;
  TestPlatform unused;  // files are never touched
  Platform platform{unused.files, system, screen, keyboard};
  ProgramConfig config;
};

std::vector<std::string> menuWith(const std::string& promptLine) {
  std::vector<std::string> lines = kMenu;
  lines.push_back(promptLine);
  return lines;
}

TEST(HelpMenu, MenuShowsItsChoicesInTwoColoursAndEchoesTheKey) {
  HelpRun run({"q"});
  // Q leaves at once; a second clear would mean the menu was drawn again.
  EXPECT_EQ(run.screen.pageStarts.size(), 1u);
  // The key is echoed in upper case on the prompt's own line, though q was pressed.
  EXPECT_EQ(run.screen.page(0), menuWith("Your Choice Sam : Q"));
  const auto& lines = run.screen.lines();
  EXPECT_EQ(lines[0].attribute, 11);
  EXPECT_EQ(lines[1].attribute, 11);
  // Colours are compared for each character. In a choice such as <A>uthor the letter is at index
  // 1, so only that one is bright and the brackets keep the colour of the text.
  for (size_t i = 2; i <= 6; ++i) {
    const std::vector<uint8_t> expected(lines[i].text.size(), 3);
    std::vector<uint8_t> colours = expected;
    colours[1] = 11;  // the hot key
    EXPECT_EQ(lines[i].attributes, colours) << lines[i].text;
  }
  EXPECT_EQ(lines[8].attribute, 3);
  // At the wait the key hasn't been echoed yet, so the prompt stands alone.
  EXPECT_EQ(run.waitTexts(), std::vector<std::string>{"Your Choice Sam : "});
  EXPECT_TRUE(run.keyboard.tones().empty());
}

TEST(HelpMenu, PromptNamesTheSysopByTheWordBeforeTheFirstBlank) {
  // The name is cut at the first blank, so one without a blank, an empty one, or one that starts
  // with a blank all leave nothing, and the prompt shows two blanks before its colon.
  const std::pair<const char*, const char*> cases[] = {
      {"The Sysop", "Your Choice The : Q"}, {"Jo Ann Smith", "Your Choice Jo : Q"},
      {"Sysop", "Your Choice  : Q"},        {"", "Your Choice  : Q"},
      {" Leading", "Your Choice  : Q"},
  };
  for (const auto& [name, prompt] : cases) {
    HelpRun run({"Q"}, name);
    EXPECT_EQ(run.screen.page(0).back(), prompt) << name;
  }
}

TEST(HelpMenu, EachKeyShowsItsPageInEitherCase) {
  struct Case {
    std::vector<std::string> presses;
    const std::vector<std::string>* page;
    std::vector<std::string> waits;  // after the menu's first prompt
  };
  const Case cases[] = {
      {{"S", " ", "Q"}, &kStartupPage, {kContinue}},
      {{"s", " ", "q"}, &kStartupPage, {kContinue}},
      {{"C", " ", " ", "Q"}, &kKeywordsPage, {"[-More-]", kContinue}},
      {{"c", " ", " ", "Q"}, &kKeywordsPage, {"[-More-]", kContinue}},
      {{"M", " ", "Q"}, &kMacrosPage, {kContinue}},
      {{"m", " ", "Q"}, &kMacrosPage, {kContinue}},
  };
  for (const Case& c : cases) {
    HelpRun run(c.presses);
    const std::string key(1, static_cast<char>(std::toupper(c.presses[0][0])));
    // Menu, page, menu again: the page clears the screen once, and so does the return to the menu.
    ASSERT_EQ(run.screen.pageStarts.size(), 3u) << key;
    EXPECT_EQ(run.screen.page(0), menuWith("Your Choice Sam : " + key));
    EXPECT_EQ(run.screen.page(1), *c.page) << key;
    EXPECT_EQ(run.screen.page(2), menuWith("Your Choice Sam : Q"));

    // The expected order of waits: the menu's prompt, the page's own pauses, then the menu's
    // prompt again for Q. For C that makes four.
    std::vector<std::string> waits = {"Your Choice Sam : "};
    waits.insert(waits.end(), c.waits.begin(), c.waits.end());
    waits.push_back("Your Choice Sam : ");
    EXPECT_EQ(run.waitTexts(), waits) << key;
    // Leaves out the first and last wait, which are menu prompts, so that only the page's pauses
    // are checked for the bright colour.
    for (size_t i = 1; i + 1 < run.keyboard.shownAtWaits.size(); ++i) {
      const ScreenLine& prompt = run.keyboard.shownAtWaits[i];
      EXPECT_EQ(prompt.attributes, std::vector<uint8_t>(prompt.text.size(), 11)) << key;
    }
    EXPECT_TRUE(run.keyboard.tones().empty()) << key;
  }
}

TEST(HelpMenu, KeywordsPageWritesTheToNodeLineOverTheMorePromptAndEndsHighlighted) {
  HelpRun run({"C", " ", " ", "Q"});
  const std::string& stream = run.screen.stream();
  // The return goes back to the start of the row without a new line. The 16 characters up to the
  // blank after the colon are enough to cover the 8 of the [-More-] prompt.
  EXPECT_NE(stream.find("defined if you have mailer.\n[-More-]\rToNode        : "),
            std::string::npos);
  const auto& lines = run.screen.lines();
  const size_t start = run.screen.pageStarts[1];
  // The line just before the next clear is the page's last. It alone is bright; the lines before
  // it have the normal colour.
  const size_t last = run.screen.pageStarts[2] - 1;
  for (size_t i = start; i < last; ++i) EXPECT_EQ(lines[i].attribute, 3) << lines[i].text;
  EXPECT_EQ(lines[last].attributes, std::vector<uint8_t>(lines[last].text.size(), 11));
  // A return after the closing prompt too, so it leaves no line behind on the page.
  EXPECT_NE(stream.find(kContinue + "\r"), std::string::npos);
}

TEST(HelpMenu, ContactPageEndsWithAnEmptyLineAndAPause) {
  HelpRun run({"a", " ", "q"});
  ASSERT_EQ(run.screen.pageStarts.size(), 3u);
  const std::vector<std::string> page = run.screen.page(1);
  // Guards the index below, which would wrap round on a shorter page.
  ASSERT_GE(page.size(), 2u);
  EXPECT_EQ(page.back(), "");
  // With the check above, this makes sure the page ends in exactly one empty line.
  EXPECT_NE(page[page.size() - 2], "");
  EXPECT_EQ(run.waitTexts()[1], kContinue);
}

TEST(HelpMenu, InvalidKeySoundsTwoTonesAndRedrawsTheMenu) {
  HelpRun run({"x", "Z", "Q"});
  // Each bad key sounds 100 and then 50, with a delay of 150 and then 200, so two bad keys give
  // these four. Each tone is switched off again, or the speaker would go on sounding in the menu.
  EXPECT_EQ(run.keyboard.tones(), (std::vector<uint16_t>{100, 50, 100, 50}));
  EXPECT_EQ(run.keyboard.toneOffs(), 4);
  EXPECT_FALSE(run.keyboard.toneSounding());
  EXPECT_EQ(run.keyboard.delays(), (std::vector<uint32_t>{150, 200, 150, 200}));
  ASSERT_EQ(run.screen.pageStarts.size(), 3u);
  // A bad key is echoed like a good one before the menu is redrawn.
  EXPECT_EQ(run.screen.page(0), menuWith("Your Choice Sam : X"));
  EXPECT_EQ(run.screen.page(1), menuWith("Your Choice Sam : Z"));
  EXPECT_EQ(run.screen.page(2), menuWith("Your Choice Sam : Q"));
}

TEST(HelpMenu, CursorAndFunctionKeysAreOneInvalidKeyEach) {
  // Right arrow (0 77 = M), Page Down (0 81 = Q) and F9 (0 67 = C): their
  // scan codes are letters of choices, yet no page opens and the menu stays.
  using namespace std::string_literals;
  // The s suffix keeps the leading zero; a plain literal would end there and give an empty group.
  // Both codes of a key wait together, and the second must be read along with the zero, or it
  // would be taken for a choice of its own.
  HelpRun run({"\0M"s, "\0Q"s, "\0C"s, "Q"});
  EXPECT_EQ(run.keyboard.tones(), (std::vector<uint16_t>{100, 50, 100, 50, 100, 50}));
  ASSERT_EQ(run.screen.pageStarts.size(), 4u);
  for (size_t page = 0; page < 3; ++page) {
    // Nothing is echoed for these keys, so the prompt line stays bare.
    EXPECT_EQ(run.screen.page(page), menuWith("Your Choice Sam : ")) << page;
  }
  EXPECT_EQ(run.screen.page(3), menuWith("Your Choice Sam : Q"));
}

TEST(HelpMenu, HeldKeyDuringAPauseDoesNotSkipTheNextPause) {
  // Six keys wait at once. The first ends the [-More-] pause, and the other five must be thrown
  // away before the next one, or that pause would never wait and would be missing from the list
  // below. Any left over for the menu would have sounded tones.
  HelpRun run({"C", "xxxxxx", " ", "Q"});
  EXPECT_TRUE(run.keyboard.tones().empty());
  ASSERT_EQ(run.screen.pageStarts.size(), 3u);
  EXPECT_EQ(run.screen.page(1), kKeywordsPage);
  EXPECT_EQ(run.waitTexts(), (std::vector<std::string>{"Your Choice Sam : ", "[-More-]", kContinue,
                                                       "Your Choice Sam : "}));
}

TEST(HelpMenu, EndOfInputEndsTheMenuAsIfQuit) {
  {
    // The prompt is drawn and waits once; the end of input then leaves without an echo.
    HelpRun run({});
    EXPECT_EQ(run.screen.pageStarts.size(), 1u);
    EXPECT_EQ(run.screen.page(0), menuWith("Your Choice Sam : "));
  }
  {
    HelpRun run({"C"});  // input ends in the middle of a page
    ASSERT_EQ(run.screen.pageStarts.size(), 3u);
    // Both pauses fall through when input has ended, so the page is still written in full. The
    // menu comes up once more, and there the same end of input closes it without a tone.
    EXPECT_EQ(run.screen.page(1), kKeywordsPage);
    EXPECT_EQ(run.screen.page(2), menuWith("Your Choice Sam : "));
    EXPECT_TRUE(run.keyboard.tones().empty());
  }
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

const std::vector<std::string> kSystemPageNames = {"RA ", "KELTO_HOME", "KELTO_DRIVE_X",
                                                   "kelto.log"};

// On a terminal of 24, 25 or 50 rows (the window below the banner holds 20,
// 21 or 46) no page writes more lines between two waits than the window
// shows above its prompt; the pages' texts stay as they are.
TEST(HelpMenu, OnATerminalEveryPagePausesBeforeALineScrollsAwayUnseen) {
  for (int rows : {20, 21, 46}) {
    for (char key : {'A', 'S', 'C', 'M', 'L'}) {
      SCOPED_TRACE(std::to_string(rows) + " rows, page " + key);
      // Spare presses after the page are invalid menu keys: the menu again.
      HelpRun run({std::string(1, key), " ", " ", " ", " ", "Q"}, "Sam Sysop", rows);
      ASSERT_GE(run.screen.pageStarts.size(), 3u);
      // Lines finished at the page's start, then at each wait; the difference is what was written
      // since the user last had time to read.
      size_t from = run.screen.pageStarts[1];
      size_t pauses = 0;
      for (size_t wait : run.keyboard.linesAtWaits) {
        // Skips the menu's waits on both sides. The first comes at 9 lines, before the page starts
        // at 10; those after the page have passed the next clear. A wait exactly at that clear is
        // the page's closing pause and counts.
        if (wait < from || wait > run.screen.pageStarts[2]) continue;
        // One row less than the window, since the prompt takes the bottom one: at 20 rows, 19
        // lines may pass between waits.
        EXPECT_LE(wait - from, static_cast<size_t>(rows - 1));
        from = wait;
        ++pauses;
      }
      EXPECT_GE(pauses, 1u);
      if (key == 'S') {
        // Extra pauses must leave no trace: each prompt is overwritten, so the finished page is
        // the same at every height.
        EXPECT_EQ(run.screen.page(1), kStartupPage);
      }
      if (key == 'C') {
        EXPECT_EQ(run.screen.page(1), kKeywordsPage);
        // At 50 rows the page fits: only the closing pause.
        if (rows == 46) {
          // 23 lines fit in the 45 above the prompt, so the [-More-] pause seen in the other tests
          // goes away.
          EXPECT_EQ(pauses, 1u);
        }
      }
    }
  }
}

// The page for this system names what the DOS program never needed.
TEST(HelpMenu, SystemPageNamesTheEnvironmentAndTheLog) {
  HelpRun run({"l", " ", "q"});
  ASSERT_EQ(run.screen.pageStarts.size(), 3u);
  std::string page;
  for (const std::string& line : run.screen.page(1)) {
    // At most 79, which keeps a line clear of the last column of an 80 column screen.
    EXPECT_LE(line.size(), 79u) << line;
    // Joined with line ends, so a name broken over two lines isn't found.
    page += line + "\n";
  }
  for (const std::string& name : kSystemPageNames) {
    EXPECT_NE(page.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(run.waitTexts()[1], kContinue);
}

}  // namespace
}  // namespace kelto::testing

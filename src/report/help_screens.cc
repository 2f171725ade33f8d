/*
 * Shows an interactive help menu and the text pages it leads to, and provides the key pause they
 * share. The menu loop draws the choices, reads one key, runs the chosen page to its end and draws
 * the menu again, until Q is pressed or input ends. Pages send their lines through a pager that
 * counts them against the window's height, and each page ends in a pause, since the menu's redraw
 * clears the window. Page text sets no colour of its own at the start: it relies on the cyan that
 * the menu drawing and the pause leave behind.
 */
#include "report/help_screens.h"

#include <string>

#include "shared/screen_colours.h"

namespace kelto {
namespace {

// Writes the lines of one page from the window's top. On a terminal it
// pauses with [-More-] before a line would push one not yet seen out of the
// window; elsewhere (no terminal: pageRows() is 0) the lines just follow.
class Pager {
 public:
  // The height is read once, here, so a page keeps the same breaks while it is shown. The count
  // starts at 0, which holds only if the window has just been cleared.
  explicit Pager(Platform& platform) : platform_(platform), rows_(platform.screen.pageRows()) {}

  // False also means that line() never pauses; a page that needs a break there has to make its
  // own.
  bool byHeight() const { return rows_ > 0; }

  void lines(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) line(text);
  }

  // With 25 rows, 24 lines go out unhindered; before the 25th, 24 + 1 >= 25 brings the prompt. The
  // test comes before the write, so a page of exactly 24 lines gets no [-More-] and its closing
  // pause takes the last row. Each text counts as one row, so texts have to fit the window's
  // width.
  void line(std::string_view text) {
    // The window holds rows_ rows: rows_ - 1 lines and the row the cursor
    // is on, where the prompt stands.
    if (byHeight() && written_ + 1 >= rows_) {
      helpPause(platform_, PauseKind::kMore);
      // The pause has wiped its prompt and left the cursor on that row, so the next line takes its
      // place and another rows_ - 1 lines can follow before unread text would scroll away.
      written_ = 0;
    }
    platform_.screen.writeLine(text);
    ++written_;
  }

 private:
  Platform& platform_;
  const int rows_;
  // Lines written since the page began or since the last [-More-].
  int written_ = 0;
};

// A page of lines on a cleared window, ending with the continue pause.
void showPage(Platform& platform, std::initializer_list<std::string_view> lines) {
  // Clearing comes first because the pager counts from the window's top.
  platform.screen.clearScreen();
  Pager page(platform);
  page.lines(lines);
  helpPause(platform, PauseKind::kContinue);
}

void showContactPage(Platform& platform) {
  showPage(platform, {
                         "",
                         " Kelto Author Contact",
                         "~~~~~~~~~~~~~~~~~~~~~~",
                         "Kelto is written and kept up by its developers.",
                         "Questions, problems and ideas are welcome through the project's",
                         "issue tracker. Please send the lines of kelto.log for the run in",
                         "question, with your KELTO.CFG, when you report a problem.",
                         "",
                     });
}

// These 23 lines and the continue prompt just fill 24 rows; one more line would bring a [-More-]
// on a window of that height.
void showStartupPage(Platform& platform) {
  showPage(platform, {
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
                     });
}

// Drives the pager itself instead of using showPage, because it needs a fixed break where no
// height is known and a last line in another colour.
void showKeywordsPage(Platform& platform) {
  Screen& screen = platform.screen;
  screen.clearScreen();
  Pager page(platform);
  page.lines({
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
  });
  // Where no height is known the page breaks where it always has.
  if (!page.byHeight()) helpPause(platform, PauseKind::kMore);
  // The same pager goes on counting: 19 lines are out by now, so a window of 20 rows pauses before
  // the first line here, while one of 24 shows the whole page without a break.
  page.lines({
      "ToNode        : Destination address, if off system.",
      "MsgTo         : Message addressee, if not to defined Sysop.",
      "MailPath      : Where the netmail report should be written.(*.MSG)",
  });
  screen.setAttribute(kLightCyan);
  page.line("** Refer to SAMPLE.CFG and KELTO.DOC for more detailed information. **");
  screen.setAttribute(kCyan);
  helpPause(platform, PauseKind::kContinue);
}

void showMacrosPage(Platform& platform) {
  showPage(platform, {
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
                     });
}

// This system's own page: what the DOS program never needed to say.
void showSystemPage(Platform& platform) {
  showPage(platform,
           {
               "",
               " Kelto on Linux: Environment and Files",
               "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
               "RA            : The RemoteAccess directory as DOS names it (C:\\RA). Required.",
               "TASK, NODE    : The node number, which replaces *N in the log paths.",
               "KELTO_HOME    : Kelto's own directory: KELTO.CFG, KELTO.MSG, LANG.VIP and",
               "                kelto.log. Unset: the program's directory, if it holds",
               "                KELTO.CFG.",
               "KELTO_DRIVE_X : The Linux directory of DOS drive X: (KELTO_DRIVE_C=/srv/bbs).",
               "KELTO_CHARSET : utf-8, ascii or cp437: how the screen shows the PC's",
               "                characters (by default as the locale says).",
               "",
               "kelto.log     : Kelto's activity log, in KELTO_HOME unless LOGFILE names one.",
               "Exit code     : 0 done, 1 not done (the line before the notice says why).",
               "man kelto     : The whole reference.",
               "",
           });
}

// One choice of the menu: "<", the hot key in light cyan, the rest.
void writeChoice(Screen& screen, char key, std::string_view rest) {
  screen.setAttribute(kCyan);
  screen.write("<");
  screen.setAttribute(kLightCyan);
  screen.write(std::string_view(&key, 1));
  screen.setAttribute(kCyan);
  screen.writeLine(rest);
}

// Leaves the attribute at cyan, which the pages inherit, and the cursor behind the prompt, where
// the chosen letter is echoed. An empty first name just leaves two blanks before the colon.
void drawMenu(Screen& screen, std::string_view firstName) {
  screen.clearScreen();
  screen.setAttribute(kLightCyan);
  screen.writeLine("  Kelto Help Menu");
  screen.writeLine("~~~~~~~~~~~~~~~~~~~");
  writeChoice(screen, 'A', ">uthor Contact");
  writeChoice(screen, 'S', ">tartup Commands");
  writeChoice(screen, 'C', ">onfiguration Keywords");
  writeChoice(screen, 'M', ">essage Macros");
  writeChoice(screen, 'L', ">inux: Environment and Files");
  writeChoice(screen, 'Q', ">uit");
  screen.writeLine("");
  screen.setAttribute(kCyan);
  std::string prompt = "Your Choice ";
  prompt += firstName;
  prompt += " : ";
  screen.write(prompt);
}

// Folds only a to z, so 'm' (109) becomes 'M' (77). The result is narrowed to a char, so end of
// input has to be tested on the int beforehand.
char upperAscii(int key) {
  if (key >= 'a' && key <= 'z') return static_cast<char>(key - ('a' - 'A'));
  return static_cast<char>(key);
}

}  // namespace

// "John Smith" gives "John". A name without a blank gives an empty text, not the whole name, and
// so does one that starts with a blank.
ShortText sysopFirstName(std::string_view sysopName) {
  const size_t blank = sysopName.find(' ');
  return blank == std::string_view::npos ? ShortText() : ShortText(sysopName.substr(0, blank));
}

// With kNone no prompt is written, but the key is still awaited and the rest of the cursor's line
// still cleared.
void helpPause(Platform& platform, PauseKind kind) {
  Screen& screen = platform.screen;
  Keyboard& keyboard = platform.keyboard;
  if (kind != PauseKind::kNone) {
    screen.setAttribute(kLightCyan);
    screen.write(kind == PauseKind::kMore ? "[-More-]" : "<Hit yer favorite key now to continue>");
    // Back to the row's start, so that the clearing below wipes the whole prompt and the next text
    // begins in its place.
    screen.carriageReturn();
    screen.setAttribute(kCyan);
  }
  // readKey waits for the key (and returns at once when input has ended);
  // whatever else is already waiting goes with it.
  if (keyboard.readKey() != Keyboard::kEndOfInput) {
    // A function key arrives as two codes; a second one left waiting would be taken by the menu as
    // a choice.
    while (keyboard.keyPressed()) {
      if (keyboard.readKey() == Keyboard::kEndOfInput) break;
    }
  }
  screen.clearToEndOfLine();
}

// Two tones, the second lower, 350 ms in all; each is switched off before the function goes on, so
// none is left sounding.
void invalidChoiceTone(Keyboard& keyboard) {
  keyboard.toneOn(100);
  keyboard.delayMs(150);
  keyboard.toneOff();
  keyboard.toneOn(50);
  keyboard.delayMs(200);
  keyboard.toneOff();
}

void showHelpMenu(Platform& platform, const ProgramConfig& config) {
  Screen& screen = platform.screen;
  const ShortText firstName = sysopFirstName(config.sysopName);
  for (;;) {
    drawMenu(screen, firstName);
    const int key = platform.keyboard.readKey();
    // Leaving here is what ends the loop when no more keys can come; otherwise the menu would be
    // redrawn without end.
    if (key == Keyboard::kEndOfInput) {
      screen.writeLine("");
      return;
    }
    if (key == 0) {
      // A cursor or function key comes as 0 and its scan code: one key, and
      // not a choice (Right arrow's scan code is the letter M).
      platform.keyboard.readKey();
      invalidChoiceTone(platform.keyboard);
      continue;
    }
    const char choice = upperAscii(key);
    screen.write(std::string_view(&choice, 1));
    switch (choice) {
      case 'A': showContactPage(platform); break;
      case 'S': showStartupPage(platform); break;
      case 'C': showKeywordsPage(platform); break;
      case 'M': showMacrosPage(platform); break;
      case 'L': showSystemPage(platform); break;
      // The return leaves the menu itself, whereas the break of the other cases leaves only the
      // switch and the menu is drawn afresh.
      case 'Q': screen.writeLine(""); return;
      default: invalidChoiceTone(platform.keyboard); break;
    }
  }
}

}  // namespace kelto

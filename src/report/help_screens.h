// The interactive help menu ("KELTO ?"): five pages of the program's own
// short manual (contact, startup commands, configuration keywords, message
// macros, and this system's environment and files), chosen by hot key until
// the sysop quits. On a terminal a page pauses with [-More-] before a line
// would scroll away unseen (Screen::pageRows); elsewhere the keywords page
// breaks once, at its fixed place.
#ifndef KELTO_REPORT_HELP_SCREENS_H_
#define KELTO_REPORT_HELP_SCREENS_H_

#include <string_view>

#include "platform/platform.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

// Shows the menu and its pages until Q (either case) is pressed, then
// returns; the caller ends the run. A cursor or function key (0 and its scan
// code) is one invalid key. When the keyboard's input ends (a pipe
// that has run dry) the menu ends as if Q had been pressed. Reads nothing
// and writes nothing on disk.
void showHelpMenu(Platform& platform, const ProgramConfig& config);

enum class PauseKind { kNone, kMore, kContinue };

// Shows the prompt of `kind` ("[-More-]" or "<Hit yer favorite key now to
// continue>", in light cyan, the cursor back at the start of its line), waits
// for a key, discards every other key already waiting (a held key never
// counts twice), and clears the prompt's line from the cursor. Ends its wait
// at once when input has ended.
void helpPause(Platform& platform, PauseKind kind);

// The sound of an invalid menu key: 100 Hz for 150 ms, then 50 Hz for 200 ms.
void invalidChoiceTone(Keyboard& keyboard);

// The part of the sysop's name before its first blank; empty when the name
// has no blank.
ShortText sysopFirstName(std::string_view sysopName);

}  // namespace kelto

#endif  // KELTO_REPORT_HELP_SCREENS_H_

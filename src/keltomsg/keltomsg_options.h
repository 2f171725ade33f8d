// The command line of keltomsg:
//
//   keltomsg [--json] [--config KELTO.CFG] COMMAND [AREA] [N | last]
//   keltomsg [--json] --config KELTO.CFG kept
//
// Options may stand anywhere among the words; "--" ends them (an area path
// that begins with "-" follows it).
#ifndef KELTO_KELTOMSG_KELTOMSG_OPTIONS_H_
#define KELTO_KELTOMSG_KELTOMSG_OPTIONS_H_

#include <string>
#include <vector>

namespace kelto {

enum class KeltomsgCommand { kNone, kList, kShow, kCheck, kBoards, kKept };

struct KeltomsgOptions {
  KeltomsgCommand command = KeltomsgCommand::kNone;
  // The area as Kelto names it (H001C:\RA\MSGBASE, J/srv/jam/AREA, F/srv/netmail);
  // for boards, the Hudson directory. Empty with --config.
  std::string area;
  std::string configPath;  // --config: the area that this KELTO.CFG posts into
  std::string message;     // show: a message number, or "last"
  bool json = false;       // --json: one JSON object a line
  bool help = false;       // --help
  bool version = false;    // --version
};

// The usage text of --help.
extern const char* const kKeltomsgUsage;

// Fills `options` from the words after the program name. False, with the
// reason in `error`, for an unknown option or command, a missing or a
// surplus word.
bool parseKeltomsgOptions(const std::vector<std::string>& words, KeltomsgOptions& options,
                          std::string& error);

}  // namespace kelto

#endif  // KELTO_KELTOMSG_KELTOMSG_OPTIONS_H_

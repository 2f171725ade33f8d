/*
 * Parses the command line in two passes: the first picks out the options wherever they stand and
 * gathers the other words in order, the second reads those by position as command, area and
 * message. The second pass needs the first to be complete, because a --config anywhere in the line
 * does away with the area word. Parsing stops at the first error, so `options` may be partly
 * filled when false is returned. Area and message words are checked only for being there, not for
 * making sense.
 */
#include "keltomsg/keltomsg_options.h"

#include <string_view>

namespace kelto {

const char* const kKeltomsgUsage =
    "Usage: keltomsg [--json] COMMAND AREA [N | last]\n"
    "       keltomsg [--json] --config KELTO.CFG COMMAND [N | last]\n"
    "       keltomsg [--json] --config KELTO.CFG kept\n"
    "\n"
    "Shows and checks a message base as Kelto reads it: a Hudson board, a JAM\n"
    "area or a netmail directory. It opens the base read-only and never writes.\n"
    "\n"
    "Commands:\n"
    "  list AREA         one line a message: number, date, from, to, subject, flags\n"
    "  show AREA N       message N with its header and its text; \"last\" is the\n"
    "                    last message\n"
    "  check AREA        checks that the base's records agree; exit code 0 when\n"
    "                    it is sound, 1 when problems were found, 2 when it could\n"
    "                    not be read\n"
    "  boards DIR        each board of the Hudson base in DIR: its count of\n"
    "                    messages, its lowest and highest number\n"
    "  kept              the reports that Kelto kept in the directory of\n"
    "                    KELTO.CFG because their base did not take them; the\n"
    "                    next run posts them, oldest first (needs --config)\n"
    "\n"
    "AREA names the base as Kelto's area id does:\n"
    "  H001DIR           board 001 of the Hudson base in DIR\n"
    "  JPATH             the JAM area PATH (its files without the extension)\n"
    "  FDIR              the netmail directory DIR\n"
    "A DOS path (C:\\RA\\MSGBASE) reaches the host through KELTO_DRIVE_C;\n"
    "file names are found in any case.\n"
    "\n"
    "Options:\n"
    "  --config FILE     the base that this KELTO.CFG posts into, in place of AREA\n"
    "  --json            one JSON object a line, texts as UTF-8 strings\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Exit codes: 0 done, 1 check found problems, 2 an error (a bad area, a base\n"
    "that cannot be read, a message that is not there, a wrong command line).\n";

namespace {

struct CommandName {
  std::string_view name;
  KeltomsgCommand command;
};

// kNone has no name here, so it is free to mean that no entry matched.
constexpr CommandName kCommands[] = {
    {"list", KeltomsgCommand::kList},   {"show", KeltomsgCommand::kShow},
    {"check", KeltomsgCommand::kCheck}, {"boards", KeltomsgCommand::kBoards},
    {"kept", KeltomsgCommand::kKept},
};

}  // namespace

bool parseKeltomsgOptions(const std::vector<std::string>& words, KeltomsgOptions& options,
                          std::string& error) {
  // Resets every field, so nothing from an earlier parse survives in a reused object.
  options = KeltomsgOptions{};
  std::vector<std::string> rest;
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // An empty word and a lone "-" count as plain words. After "--" so does everything else, even
    // "--json".
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      rest.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--json") {
      options.json = true;
    } else if (word == "--help" || word == "-h") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--config" || word.starts_with("--config=")) {
      if (word == "--config") {
        if (i + 1 == words.size()) {
          error = "--config needs the path of a KELTO.CFG";
          return false;
        }
        // The next word is taken whatever it looks like: in "--config --json kept" the path is
        // "--json". The extra step of `i` keeps the loop from reading it again.
        options.configPath = words[++i];
      } else {
        // "--config=" is 9 characters long, so "--config=K.CFG" gives "K.CFG".
        options.configPath = word.substr(9);
      }
      // Catches both an empty word after --config and a bare "--config=". From here on an empty
      // configPath can only mean that the option was not given.
      if (options.configPath.empty()) {
        error = "--config needs the path of a KELTO.CFG";
        return false;
      }
    } else {
      error = "unknown option " + word;
      return false;
    }
  }
  // Help and version need no command, so they return before one is asked for. An unknown option
  // has already failed above, even when it stands behind --help.
  if (options.help || options.version) return true;
  if (rest.empty()) {
    error = "no command given (list, show, check, boards or kept)";
    return false;
  }
  // The name must match exactly, case included; without a match the command stays kNone from the
  // reset above.
  for (const CommandName& entry : kCommands) {
    if (rest[0] == entry.name) options.command = entry.command;
  }
  if (options.command == KeltomsgCommand::kNone) {
    error = "unknown command " + rest[0] + " (list, show, check, boards or kept)";
    return false;
  }
  if (options.command == KeltomsgCommand::kKept) {
    if (options.configPath.empty()) {
      error = "kept needs --config and the KELTO.CFG of the program directory";
      return false;
    }
    if (rest.size() > 1) {
      error = "too many words: " + rest[1];
      return false;
    }
    return true;
  }
  // `next` is the first plain word not yet used. "show H001DIR 5" takes words 1 and 2 and ends at
  // 3, the size of `rest`; with --config, "show 5" takes word 1 and ends at 2.
  size_t next = 1;
  if (options.configPath.empty()) {
    if (next == rest.size()) {
      error = rest[0] + (options.command == KeltomsgCommand::kBoards ? " needs a Hudson directory"
                                                                     : " needs an area");
      return false;
    }
    options.area = rest[next++];
  }
  if (options.command == KeltomsgCommand::kShow) {
    if (next == rest.size()) {
      error = "show needs a message number or \"last\"";
      return false;
    }
    options.message = rest[next++];
  }
  // With --config an area word is surplus: "list H001DIR" leaves `next` at 1 of 2 words, and
  // H001DIR is reported.
  if (next != rest.size()) {
    error = "too many words: " + rest[next];
    return false;
  }
  return true;
}

}  // namespace kelto

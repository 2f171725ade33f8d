/*
 * Finds crashmail on the PATH and gives it a private set-up below one directory. The constructor
 * makes the subdirectories and writes the preferences file that names them, and each run then
 * passes that file ahead of its own arguments, so that runs of one object share the same inbound,
 * outbound and dupe file.
 */
#include "interop/crashmail.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "fixtures/host_files.h"

namespace kelto::testing {

std::string crashmailProgram() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH means the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/crashmail";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The directory must end in a slash, as names are appended to it directly. The other paths are
// built from dir_ and not from the parameter, which has been moved from by then; this needs dir_
// to be declared before them in the class.
Crashmail::Crashmail(std::string dir, std::string aka, std::string uplink,
                     const std::vector<std::string>& areas)
    : dir_(std::move(dir)),
      inbound_(dir_ + "inbound/"),
      outbound_(dir_ + "outbound/"),
      prefs_(dir_ + "crashmail.prefs") {
  for (const char* sub : {"inbound/", "outbound/", "packets/", "temp/", "bad/"}) {
    fixtures::makeDirectories(dir_ + sub);
  }
  std::string prefs;
  for (const std::string& line : {
           std::string("SYSOP \"Sam Sysop\""),
           "LOGFILE \"" + dir_ + "crashmail.log\"",
           std::string("LOGLEVEL 5"),
           "DUPEFILE \"" + dir_ + "dupes\" 200",
           std::string("DUPEMODE IGNORE"),
           "INBOUND \"" + inbound_ + "\"",
           "OUTBOUND \"" + outbound_ + "\"",
           "TEMPDIR \"" + dir_ + "temp\"",
           "CREATEPKTDIR \"" + dir_ + "temp\"",
           "PACKETDIR \"" + dir_ + "packets\"",
           "STATSFILE \"" + dir_ + "stats\"",
           std::string("DEFAULTZONE 2"),
           "AKA " + aka,
           std::string("DOMAIN \"FidoNet\""),
           "NODE " + uplink + " \"\" \"\"",
           "AREA \"BAD\" " + aka + " MSG \"" + dir_ + "bad\"",
       }) {
    prefs += line + "\n";
  }
  // The caller's areas are complete preference lines and are copied as they stand, after the BAD
  // area.
  for (const std::string& line : areas) prefs += line + "\n";
  fixtures::writeWhole(prefs_, prefs);
}

CommandRun Crashmail::run(const std::vector<std::string>& args) const {
  std::vector<std::string> words = {crashmailProgram(), "SETTINGS", prefs_};
  words.insert(words.end(), args.begin(), args.end());
  return runCommand(words);
}

}  // namespace kelto::testing

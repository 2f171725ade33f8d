// Debian's crashmail, a FidoNet tosser, run in a scratch set-up of its own:
// a configuration with one address, one uplink and the areas a test names,
// and the directories it needs. Tests skip when crashmail is not installed.
#ifndef KELTO_TESTS_INTEROP_CRASHMAIL_H_
#define KELTO_TESTS_INTEROP_CRASHMAIL_H_

#include <string>
#include <vector>

#include "interop/command.h"

namespace kelto::testing {

// The path of the crashmail program on PATH; empty when it is missing.
std::string crashmailProgram();

class Crashmail {
 public:
  // Lays out inbound, outbound, packet and temporary directories below
  // `dir` (a host path ending in "/"), for the system `aka` (2:280/5.1)
  // with the uplink `uplink` (2:280/7.0). `areas` are configuration lines
  // (NETMAIL, AREA, EXPORT, ...) appended as they stand.
  Crashmail(std::string dir, std::string aka, std::string uplink,
            const std::vector<std::string>& areas);

  const std::string& inbound() const { return inbound_; }
  const std::string& outbound() const { return outbound_; }

  // Runs crashmail with this configuration and the arguments (SCAN, TOSS).
  CommandRun run(const std::vector<std::string>& args) const;

 private:
  std::string dir_;
  std::string inbound_;
  std::string outbound_;
  std::string prefs_;
};

}  // namespace kelto::testing

#endif  // KELTO_TESTS_INTEROP_CRASHMAIL_H_

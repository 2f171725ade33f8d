// Runs a program of the host as a shell would, for the tests that drive
// other programs (crashmail, keltomsg) and read what they print.
#ifndef KELTO_TESTS_INTEROP_COMMAND_H_
#define KELTO_TESTS_INTEROP_COMMAND_H_

#include <string>
#include <vector>

namespace kelto::testing {

struct CommandRun {
  int exitCode = -1;   // 128 + signal when killed; -1 when it did not start
  std::string output;  // standard output and standard error, as they came
};

// Runs words[0] with the other words as its arguments, standard input
// empty, in the environment of the test with `environment` ("NAME=value")
// added.
CommandRun runCommand(const std::vector<std::string>& words,
                      const std::vector<std::string>& environment = {});

// The kelto whose output the tests hand to the other programs: the one
// KELTO_INTEROP_KELTO names (another build's, such as the Windows kelto.exe
// started through wine by a script), else this build's.
std::string keltoUnderTest();

}  // namespace kelto::testing

#endif  // KELTO_TESTS_INTEROP_COMMAND_H_

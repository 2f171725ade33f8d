// A pseudo-terminal for tests of terminal output and input: the slave side
// is what the program under test sees as its terminal, the master side is
// the test's view of the screen and keyboard.
#ifndef KELTO_TESTS_SUPPORT_PSEUDO_TERMINAL_H_
#define KELTO_TESTS_SUPPORT_PSEUDO_TERMINAL_H_

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelto::testing {

class PseudoTerminal {
 public:
  // Opens a pair sized `columns` x `rows`; ok() tells whether it worked.
  explicit PseudoTerminal(int columns = 80, int rows = 25);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // The slave's device path (/dev/pts/N), for a process that opens it itself.
  const std::string& slaveName() const { return slaveName_; }

  // Reads what the slave side wrote until `marker` has appeared or
  // `timeoutMs` passed; returns everything read (and keeps nothing back).
  std::string readUntil(std::string_view marker, int timeoutMs = 5000);
  // Reads until nothing more arrives for `quietMs`.
  std::string readAvailable(int quietMs = 200);
  // Types `keys` on the terminal's keyboard.
  void type(std::string_view keys);
  // True while the slave side echoes input (ECHO set).
  bool echoing() const;
  // The slave side's settings now.
  struct termios settings() const;

  // Starts `argv` (argv[0] a path) with environment `env` ("NAME=value")
  // in `workingDir`, as the foreground job of a session whose controlling
  // terminal is this one (standard input, output and error); Ctrl-C typed
  // here interrupts it. Wait for it with waitChild.
  pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& workingDir) const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
};

}  // namespace kelto::testing

#endif  // KELTO_TESTS_SUPPORT_PSEUDO_TERMINAL_H_

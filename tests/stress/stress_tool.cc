// The driver behind tests/stress/run: real runs of build/kelto on a scratch
// BBS, many at once or killed at random, with build/keltomsg as the reader.
// Each command lays out its own tree below <dir>, prints one line of
// key=value results, tells every broken property on standard error, and
// exits 0 when all held, 1 when one did not, 2 when it could not run.
//
//   kelto_stress load <store> <dir> <nodes> <rounds> <kelto> <keltomsg>
//       <nodes> runs of Kelto, one per node (TASK 1..<nodes>, each with its
//       own BBS log and a VIP call of its own in every round), released
//       together from a barrier in each of <rounds> rounds, all posting
//       into one store, while a reader runs keltomsg list and check on it
//       without a pause; then every report must be in the store exactly
//       once, under a number of its own, and the store sound
//   kelto_stress once <store> <dir> <runs> <rounds> <kelto> <keltomsg> [untraced]
//       each call posted once and none lost, on a bad day: <runs> runs of
//       one node released together in each of <rounds> rounds (one posts,
//       the others find the call reported); a commit (fdatasync) that fails;
//       the activity log failing after the save (both through strace's
//       fault injection, left out without strace or with "untraced"); the
//       store busy past the wait (its lock held by another process; a
//       netmail directory gone for a while), then freed
//   kelto_stress kills <store> <dir> <kills> <kelto> <keltomsg> <seed> [timed]
//       <kills> pairs of runs: one killed with SIGKILL in the middle of its
//       save, then a normal one; after each pair readers find every report
//       a run said it saved, whole, no number twice, no work file left, and
//       the store sound. The kill falls at a system call picked at random
//       from those of the save (strace: a run traced in a copy of the tree
//       gives the calls of the save to come, and the killed run is stopped
//       on entry to the one picked), or with "timed" (no strace) at a
//       random moment of the run, measured on the run before
//
// <store>: hudson (echomail on board 2 of a Hudson base), jam (a JAM
// area), netmail (crash netmail); netmail-named and jam-named are netmail
// and JAM whose work files (the netmail message before it has its number,
// the JAM spill file of a long report) must have names, as on a file
// system without unnamed files (strace fails the look at /proc/self/fd
// that unnamed files need; kills only).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/bbs_tree.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_base.h"
#include "fixtures/jam_area.h"
#include "fixtures/ra_config.h"
#include "fixtures/user_index.h"

namespace kelto::stress {
namespace {

namespace fs = std::filesystem;

// A program that runs longer than this is taken to hang and is killed.
constexpr unsigned kHangSeconds = 120;

// ---- the store ------------------------------------------------------------

struct Store {
  std::string name;
  std::vector<std::string> config;  // KELTO.CFG
  std::string directory;            // below the tree's root
  std::string areaFile;             // JAM: the area's name in the directory
  bool namedWorkFiles = false;
};

std::optional<Store> storeNamed(const std::string& name) {
  const std::vector<std::string> common = {"SYSOP=Sam Sysop", "SYSTEM=Stress BBS"};
  Store store{name, common, "", "", false};
  if (name == "hudson") {
    store.config.insert(store.config.end(), {"BASETYPE=H", "BOARD=002", "MSGBASE=C:\\MSGBASE\\",
                                             "ECHO=YES", "ORIGIN=Stress BBS", "FROMNODE=2:280/5"});
    store.directory = "msgbase/";
  } else if (name == "jam" || name == "jam-named") {
    store.namedWorkFiles = name == "jam-named";
    store.config.insert(store.config.end(), {"BASETYPE=J", "MSGBASE=C:\\JAM\\STRESS"});
    store.directory = "jam/";
    store.areaFile = "STRESS";
  } else if (name == "netmail" || name == "netmail-named") {
    store.config.insert(store.config.end(), {"NET=YES", "MAILPATH=C:\\NETMAIL\\",
                                             "FROMNODE=2:280/5.1", "TONODE=2:280/7.2", "CRASH=YES",
                                             "KILL=YES", "SEMAPHORE=C:\\MAILER\\RESCAN.NOW"});
    store.directory = "netmail/";
    store.namedWorkFiles = name == "netmail-named";
  } else {
    return std::nullopt;
  }
  return store;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether `name` in the store's directory is one of the store's own files
// (anything else there is a leftover).
bool isStoreFile(const Store& store, const std::string& name) {
  const std::string lower = lowerCase(name);
  if (store.name == "hudson") {
    static const std::set<std::string> kFiles = {"msginfo.bbs",  "msghdr.bbs", "msgidx.bbs",
                                                 "msgtoidx.bbs", "msgtxt.bbs", "echomail.bbs"};
    return kFiles.count(lower) != 0;
  }
  if (!store.areaFile.empty()) {
    for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      if (lower == lowerCase(store.areaFile) + extension) return true;
    }
    return false;
  }
  const size_t dot = lower.find('.');
  return dot > 0 && dot != std::string::npos && lower.substr(dot) == ".msg" &&
         lower.find_first_not_of("0123456789") == dot;
}

// ---- the tree -------------------------------------------------------------

std::string callerOf(int node) {
  char name[32];
  std::snprintf(name, sizeof name, "Vip Node%02d", node);
  return name;
}

// The time of call `index` of a node: 08:00:00, then 10 seconds apart.
std::string timeOfCall(int index) {
  const int seconds = 8 * 3600 + index * 10;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return text;
}

// How a report names its call: the template's first line, "Call of @N at @T".
std::string callKey(int node, int index) { return callerOf(node) + " at " + timeOfCall(index); }

struct Tree {
  std::string root;      // ends in "/"; drive C: of the BBS
  std::string storeDir;  // the store's directory, real host path, ends in "/"
  std::string area;      // the store as keltomsg names it (a host path)
  Store store;
};

std::string realPath(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  std::string text = error ? path : real.string();
  if (text.back() != '/') text += '/';
  return text;
}

// A BBS tree for `nodes` nodes: CONFIG.RA naming C:\RA\NODE*N.LOG, a user
// index and VIP.CTL with one caller a node, an empty store, and the program
// directory kelto/ (KELTO_HOME) with KELTO.CFG and the template. A long
// template makes each report long enough for several Hudson text blocks
// and a JAM spill file.
Tree layOut(const Store& store, const std::string& where, int nodes, bool longReport) {
  fs::remove_all(where);
  fixtures::makeDirectories(where);
  // The real path: strace names the files of the save by it.
  const std::string root = realPath(where);
  std::vector<fixtures::UserIndexRecord> users;
  std::vector<std::string> vips;
  for (int node = 1; node <= nodes; ++node) {
    users.push_back(fixtures::userRecord(callerOf(node)));
    vips.push_back(callerOf(node));
    fixtures::writeWhole(root + "ra/NODE" + std::to_string(node) + ".LOG", "");
  }
  fixtures::writeWhole(root + "ra/USERSIDX.BBS", fixtures::buildUserIndex(users));
  fixtures::writeWhole(root + "ra/VIP.CTL", fixtures::crlfLines(vips));
  fixtures::writeWhole(root + "ra/CONFIG.RA",
                       fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\NODE*N.LOG"}));
  fixtures::writeWhole(root + "kelto/KELTO.CFG", fixtures::crlfLines(store.config));
  std::vector<std::string> lines = {"Call of @N at @T", ""};
  for (int i = 1; longReport && i <= 70; ++i) {
    lines.push_back("Line " + std::to_string(i) +
                    " of the report, long enough that a killed save has much to write.");
  }
  fixtures::writeWhole(root + "kelto/KELTO.MSG", fixtures::crlfLines(lines));
  fixtures::makeDirectories(root + "mailer");
  const std::string dir = root + store.directory;
  fixtures::makeDirectories(dir);
  Tree tree{root, dir, "", store};
  if (store.name == "hudson") {
    if (!fixtures::writeHudsonBase(dir, {})) throw std::runtime_error("cannot write " + dir);
    tree.area = "H002" + dir;
  } else if (!store.areaFile.empty()) {
    if (!fixtures::writeJamArea(dir + store.areaFile, fixtures::buildJamArea({}))) {
      throw std::runtime_error("cannot write the JAM area in " + dir);
    }
    tree.area = "J" + dir + store.areaFile;
  } else {
    tree.area = "F" + dir;
  }
  return tree;
}

// Appends call `index` of `node` to the node's log: a VIP call that ends
// the log, so that the node's next run reports it.
void appendCall(const Tree& tree, int node, int index) {
  const std::string time = timeOfCall(index);
  const std::string caller = callerOf(node);
  const std::string log = tree.root + "ra/NODE" + std::to_string(node) + ".LOG";
  std::string text = fixtures::readWhole(log);
  text += fixtures::crlfLines({"----------  Tue 22 Dec 26, RemoteAccess 2.62",
                               "> " + time + "  " + caller + " on-line at 28800 baud",
                               ": " + time + "  Download: FILE1.ZIP",
                               "+ " + time + "  " + caller + " off-line"});
  fixtures::writeWhole(log, text);
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> leftoversIn(const Tree& tree) {
  std::vector<std::string> left;
  for (const std::string& name : namesIn(tree.storeDir)) {
    if (!isStoreFile(tree.store, name)) left.push_back(name);
  }
  return left;
}

// Every file of the store's directory with its bytes.
std::map<std::string, std::string> snapshot(const Tree& tree) {
  std::map<std::string, std::string> files;
  for (const std::string& name : namesIn(tree.storeDir)) {
    files[name] = fixtures::readWhole(tree.storeDir + name);
  }
  return files;
}

// ---- programs ---------------------------------------------------------------

struct Ran {
  int status = -1;  // the exit code; 128 + the signal when killed
  std::string out, err;
};

int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

int waitFor(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return statusOf(raw);
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// A pipe whose ends are closed by every program started.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    read = ends[0];
    write = ends[1];
  }
};

// Starts `argv` with exactly `env`, standard input from /dev/null, standard
// output and error on `outFd` and `errFd`. With a `barrier`, the child
// first reads it to its end: every child started so waits until the
// parent closes the barrier's writing end, and then all go at once.
pid_t start(std::vector<std::string> argv, std::vector<std::string> env, int outFd, int errFd,
            const Pipe* barrier = nullptr) {
  std::vector<char*> args = pointers(argv);
  std::vector<char*> vars = pointers(env);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (barrier != nullptr) {
    ::close(barrier->write);
    char byte;
    while (::read(barrier->read, &byte, 1) > 0 || errno == EINTR) {
    }
  }
  const int nothing = ::open("/dev/null", O_RDWR);
  ::dup2(nothing, 0);
  ::dup2(outFd >= 0 ? outFd : nothing, 1);
  ::dup2(errFd >= 0 ? errFd : nothing, 2);
  ::alarm(kHangSeconds);
  ::execve(args[0], args.data(), vars.data());
  ::_exit(127);
}

// Runs `argv` to its end and takes what it writes.
Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const Pipe out, err;
  const pid_t pid = start(argv, env, out.write, err.write);
  ::close(out.write);
  ::close(err.write);
  Ran ran;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* into[2] = {&ran.out, &ran.err};
  for (int open = 2; open > 0;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  ran.status = waitFor(pid);
  return ran;
}

struct Programs {
  std::string kelto, keltomsg, strace;
};

// Kelto's environment for `node` in `tree`.
std::vector<std::string> keltoEnvironment(const Tree& tree, int node) {
  return {"RA=C:\\RA",
          "KELTO_DRIVE_C=" + tree.root,
          "KELTO_HOME=" + tree.root + "kelto",
          "TASK=" + std::to_string(node),
          "LC_ALL=C",
          "PATH=/usr/bin:/bin"};
}

// The number in "Message #N Saved..." on a run's screen; 0 when none.
int savedNumber(const std::string& screen) {
  const std::string mark = "Message #";
  const size_t at = screen.find(mark);
  if (at == std::string::npos) return 0;
  const size_t end = screen.find(" Saved...", at);
  if (end == std::string::npos) return 0;
  return std::atoi(screen.substr(at + mark.size(), end - at - mark.size()).c_str());
}

bool saidAlreadyReported(const std::string& screen) {
  return screen.find("Call already reported") != std::string::npos;
}

// ---- keltomsg ---------------------------------------------------------------

struct Reader {
  std::string keltomsg;
  std::string area;

  Ran operator()(std::vector<std::string> words) const {
    words.insert(words.begin(), keltomsg);
    return run(words, {"LC_ALL=C"});
  }

  // The numbers `list` shows; false when it met damage.
  bool numbers(std::vector<int>* found) const {
    const Ran listed = (*this)({"--json", "list", area});
    const std::string mark = "{\"number\":";
    for (size_t at = listed.out.find(mark); at != std::string::npos;
         at = listed.out.find(mark, at + 1)) {
      found->push_back(std::atoi(listed.out.c_str() + at + mark.size()));
    }
    return listed.status == 0;
  }

  // The call that message `number` reports (the text after "Call of "), as
  // `show` shows it; empty when it cannot be shown or names no call.
  std::string callOf(int number) const {
    const Ran shown = (*this)({"--json", "show", area, std::to_string(number)});
    const std::string mark = "\"text\":\"Call of ";
    const size_t at = shown.out.find(mark);
    if (shown.status != 0 || at == std::string::npos) return {};
    const size_t from = at + mark.size();
    return shown.out.substr(from, shown.out.find('"', from) - from);
  }

  // 0: sound; 1: problems, every one of them of the kind Kelto's next save
  // mends; 2: other problems, or the check could not read the store.
  // `said` gets the problem lines.
  int check(std::string* said) const {
    const Ran checked = (*this)({"--json", "check", area});
    *said = checked.out + checked.err;
    if (checked.status != 1) return checked.status == 0 ? 0 : 2;
    size_t start = 0;
    for (size_t end; (end = checked.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = checked.out.substr(start, end - start);
      if (line.find("\"problem\":") != std::string::npos &&
          line.find("\"mend\":") == std::string::npos) {
        return 2;
      }
    }
    return 1;
  }
};

int duplicates(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return static_cast<int>(
      numbers.size() -
      static_cast<size_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin()));
}

// Tells a broken property on standard error.
void problem(const std::string& what) { std::fprintf(stderr, "kelto_stress: %s\n", what.c_str()); }

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ---- load -------------------------------------------------------------------

// A reader in a process of its own: keltomsg list and check in turn, with
// no pause, until the parent closes `stop`; then one line "passes
// failures" on `result`. A pass fails when list meets damage or check finds
// the store unsound.
pid_t startReaderLoop(const Reader& reader, const Pipe& stop, const Pipe& result) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(stop.write);
  ::close(result.read);
  int passes = 0, failures = 0;
  for (;;) {
    pollfd ended = {stop.read, POLLIN, 0};
    if (::poll(&ended, 1, 0) > 0) break;
    std::vector<int> numbers;
    std::string said;
    const bool listed = reader.numbers(&numbers);
    const int checked = reader.check(&said);
    ++passes;
    if (!listed || checked != 0) {
      if (failures++ == 0) problem("a reader during the load met: " + said);
    }
  }
  const std::string line = std::to_string(passes) + " " + std::to_string(failures) + "\n";
  if (::write(result.write, line.data(), line.size()) < 0) ::_exit(1);
  ::_exit(0);
}

int load(const Store& store, const std::string& dir, int nodes, int rounds,
         const Programs& programs) {
  const auto began = std::chrono::steady_clock::now();
  const Tree tree = layOut(store, dir + "/bbs/", nodes, false);
  const Reader reader{programs.keltomsg, tree.area};
  fixtures::makeDirectories(dir + "/screens");

  const Pipe stop, result;
  const pid_t readerPid = startReaderLoop(reader, stop, result);
  ::close(result.write);

  int runs = 0, failedRuns = 0;
  std::map<int, std::string> saidSaved;  // number -> the call its run reported
  std::vector<int> savedNumbers;
  for (int round = 0; round < rounds; ++round) {
    for (int node = 1; node <= nodes; ++node) appendCall(tree, node, round);
    const Pipe barrier;
    std::vector<pid_t> pids;
    std::vector<std::string> screens;
    for (int node = 1; node <= nodes; ++node) {
      screens.push_back(dir + "/screens/round" + std::to_string(round) + "-node" +
                        std::to_string(node));
      const int out =
          ::open(screens.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      pids.push_back(start({programs.kelto}, keltoEnvironment(tree, node), out, out, &barrier));
      ::close(out);
    }
    ::close(barrier.read);
    ::close(barrier.write);  // all nodes go
    for (int node = 1; node <= nodes; ++node) {
      const int status = waitFor(pids[static_cast<size_t>(node - 1)]);
      const std::string screen = fixtures::readWhole(screens[static_cast<size_t>(node - 1)]);
      const int number = savedNumber(screen);
      ++runs;
      if (status != 0 || number <= 0) {
        ++failedRuns;
        problem("node " + std::to_string(node) + ", round " + std::to_string(round) +
                ": exit code " + std::to_string(status) + ", no report saved:\n" + screen);
        continue;
      }
      savedNumbers.push_back(number);
      saidSaved[number] = callKey(node, round);
    }
  }
  ::close(stop.write);
  char line[64] = {};
  const ssize_t got = ::read(result.read, line, sizeof line - 1);
  waitFor(readerPid);
  ::close(stop.read);
  ::close(result.read);
  int readerPasses = 0, readerFailures = 1;
  if (got <= 0 || std::sscanf(line, "%d %d", &readerPasses, &readerFailures) != 2) {
    problem("the reader gave no result");
  }

  // Every report in the store once, each under the number its run said.
  std::vector<int> numbers;
  if (!reader.numbers(&numbers)) problem("keltomsg list met damage after the load");
  std::map<std::string, int> reports;
  int unreadable = 0, lost = 0;
  std::map<int, std::string> callOfNumber;
  for (int number : numbers) {
    const std::string call = reader.callOf(number);
    if (call.empty()) {
      ++unreadable;
      problem("message #" + std::to_string(number) + " cannot be shown with its report");
      continue;
    }
    ++reports[call];
    callOfNumber[number] = call;
  }
  int once = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int node = 1; node <= nodes; ++node) {
      const int count = reports[callKey(node, round)];
      if (count == 1) ++once;
      if (count == 0) {
        ++lost;
        problem("the report of " + callKey(node, round) + " is not in the store");
      }
      if (count > 1)
        problem("the report of " + callKey(node, round) + " is there " + std::to_string(count) +
                " times");
    }
  }
  for (const auto& [number, call] : saidSaved) {
    if (callOfNumber[number] != call) {
      ++lost;
      problem(
          "#" + std::to_string(number) + ", said saved for " + call + ", holds " +
          (callOfNumber[number].empty() ? std::string("no such report") : callOfNumber[number]));
    }
  }
  const int twice = duplicates(savedNumbers) + duplicates(numbers);
  std::string said;
  const int checked = reader.check(&said);
  if (checked != 0) problem("keltomsg check after the load: " + said);
  const std::vector<std::string> left = leftoversIn(tree);
  for (const std::string& name : left) problem("left in the store: " + name);

  const int expected = nodes * rounds;
  const bool held = failedRuns == 0 && once == expected && lost == 0 && twice == 0 &&
                    unreadable == 0 && readerFailures == 0 && readerPasses > 0 && checked == 0 &&
                    left.empty() && static_cast<int>(numbers.size()) == expected;
  std::printf(
      "store=%s nodes=%d rounds=%d runs=%d failed_runs=%d reports_once=%d expected=%d "
      "in_store=%zu lost=%d twice=%d unreadable=%d reader_passes=%d reader_failures=%d "
      "sound=%d leftovers=%zu seconds=%.1f held=%d\n",
      store.name.c_str(), nodes, rounds, runs, failedRuns, once, expected, numbers.size(), lost,
      twice, unreadable, readerPasses, readerFailures, checked == 0 ? 1 : 0, left.size(),
      secondsSince(began), held ? 1 : 0);
  return held ? 0 : 1;
}

// ---- kills ------------------------------------------------------------------

// One system call of a traced run.
struct Call {
  std::string name;
  int occurrence = 0;  // 1 for its first call in the run, 2 for the next, ...
};

// The calls of the save in an strace log of a run (strace -f -y): from the
// first call that locks, writes, creates, links or renames something in the
// store's directory to the one that shows "Message #N Saved..."; and the
// calls after it, to the end of the run (where it logs and records the
// call it reported).
struct SaveCalls {
  std::vector<Call> during, after;
};
SaveCalls callsOfTheSave(const std::string& log, const std::string& storeDir) {
  SaveCalls calls;
  std::map<std::string, int> seen;
  bool inSave = false, saved = false;
  size_t start = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    // "PID  name(arguments) = result", the PID padded with blanks.
    const size_t from = line.find_first_not_of(' ', line.find(' '));
    const size_t paren = line.find('(');
    if (from == std::string::npos || paren == std::string::npos || paren < from) continue;
    const std::string name = line.substr(from, paren - from);
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
    const int occurrence = ++seen[name];
    if (name == "exit_group") break;
    if (!inSave && line.find(storeDir) != std::string::npos) {
      for (const char* changing : {"F_WRLCK", "write(", "O_TMPFILE", "O_CREAT", "linkat(",
                                   "renameat", "ftruncate(", "unlink"}) {
        if (line.find(changing) != std::string::npos) inSave = true;
      }
    }
    if (!inSave) continue;
    (saved ? calls.after : calls.during).push_back({name, occurrence});
    if (name == "write" && line.find("Message #") != std::string::npos &&
        line.find(" Saved...") != std::string::npos) {
      saved = true;
    }
  }
  return calls;
}

// The strace options that make work files named ones: the look at
// /proc/self/fd that an unnamed work file needs fails.
std::vector<std::string> namedWorkFileOptions(const Store& store) {
  if (!store.namedWorkFiles) return {};
  return {"-e", "inject=access:error=ENOENT"};
}

struct Killed {
  Ran ran;
  bool killed = false;
};

void copyTree(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// A run killed at a system call of its save picked at random: the same run
// traced in a copy of the tree (which it may change), the tree put back,
// then the run again, stopped on entry to that call.
Killed killAtRandomCall(const Tree& tree, const Programs& programs, std::mt19937& random,
                        const std::string& scratch) {
  const std::string root = tree.root.substr(0, tree.root.size() - 1);
  const std::string kept = scratch + "/kept";
  const std::string traceLog = scratch + "/trace.log";
  copyTree(root, kept);
  std::vector<std::string> traced = {programs.strace, "-f", "-qq", "-y", "-o", traceLog};
  for (const std::string& option : namedWorkFileOptions(tree.store)) traced.push_back(option);
  traced.push_back(programs.kelto);
  const Ran twin = run(traced, keltoEnvironment(tree, 1));
  const SaveCalls calls = callsOfTheSave(fixtures::readWhole(traceLog), tree.storeDir);
  fs::remove_all(root);
  fs::rename(kept, root);
  if (calls.during.empty()) {
    problem("the traced run made no save in " + tree.storeDir + ":\n" + twin.out + twin.err);
    return {};
  }
  // Three kills in four fall in the save, the fourth after it.
  const bool afterSave = !calls.after.empty() && random() % 4 == 0;
  const std::vector<Call>& among = afterSave ? calls.after : calls.during;
  const Call& at = among[std::uniform_int_distribution<size_t>(0, among.size() - 1)(random)];
  // Failing the call (error=...) keeps the kernel from running it; the
  // signal then ends the run before it sees the failure.
  std::vector<std::string> killing = {programs.strace, "-f", "-qq", "-o", "/dev/null"};
  for (const std::string& option : namedWorkFileOptions(tree.store)) killing.push_back(option);
  killing.insert(killing.end(), {"-e",
                                 "inject=" + at.name +
                                     ":error=EIO:signal=KILL:when=" + std::to_string(at.occurrence),
                                 programs.kelto});
  Killed result{run(killing, keltoEnvironment(tree, 1)), false};
  result.killed = result.ran.status == 128 + SIGKILL;
  return result;
}

// A run killed at a random moment up to `spanUs` microseconds after its
// start.
Killed killAtRandomMoment(const Tree& tree, const Programs& programs, std::mt19937& random,
                          int64_t spanUs) {
  const Pipe out;
  const int64_t delay = std::uniform_int_distribution<int64_t>(0, spanUs)(random);
  const pid_t pid = start({programs.kelto}, keltoEnvironment(tree, 1), out.write, -1);
  ::close(out.write);
  struct timespec pause = {static_cast<time_t>(delay / 1000000),
                           static_cast<long>(delay % 1000000) * 1000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  ::kill(pid, SIGKILL);
  Killed result;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out.read, buffer, sizeof buffer)) != 0;) {
    if (got > 0) result.ran.out.append(buffer, static_cast<size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  ::close(out.read);
  result.ran.status = waitFor(pid);
  result.killed = result.ran.status == 128 + SIGKILL;
  return result;
}

// Sets every leftover work file back two hours, as if the next run came
// that much later: a netmail save removes the work files of killed saves
// once they are an hour old.
void ageLeftovers(const Tree& tree) {
  for (const std::string& name : leftoversIn(tree)) {
    std::error_code error;
    const fs::path path = tree.storeDir + name;
    fs::last_write_time(path, fs::last_write_time(path, error) - std::chrono::hours(2), error);
  }
}

struct KillTally {
  int kills = 0, missed = 0;
  // What each kill left, before the next run.
  int nothing = 0, unseen = 0, whole = 0, mendable = 0, workFile = 0, damaged = 0;
  int saidSaved = 0;
  // What readers met and what the next runs left.
  int readerDamage = 0, lost = 0, twice = 0, inconsistent = 0, leftovers = 0, failedNext = 0;
  int reportedAgain = 0;
};

int kills(const Store& store, const std::string& dir, int count, const Programs& programs,
          unsigned seed, bool timed) {
  const auto began = std::chrono::steady_clock::now();
  const Tree tree = layOut(store, dir + "/bbs/", 1, true);
  const Reader reader{programs.keltomsg, tree.area};
  std::mt19937 random(seed);
  KillTally tally;

  // The first report: the store holds a message before the first kill.
  std::map<int, std::string> callOfNumber;
  std::vector<int> saidNumbers;
  appendCall(tree, 1, 0);
  auto measured = std::chrono::steady_clock::now();
  Ran first = run({programs.kelto}, keltoEnvironment(tree, 1));
  int64_t runUs = static_cast<int64_t>(secondsSince(measured) * 1e6);
  if (first.status != 0 || savedNumber(first.out) <= 0) {
    problem("the first run saved nothing:\n" + first.out);
    return 2;
  }
  callOfNumber[savedNumber(first.out)] = callKey(1, 0);
  saidNumbers.push_back(savedNumber(first.out));

  for (int pair = 1; pair <= count; ++pair) {
    appendCall(tree, 1, pair);
    const std::string call = callKey(1, pair);
    const std::map<std::string, std::string> before = snapshot(tree);
    const std::vector<std::string> leftoversBefore = leftoversIn(tree);
    std::vector<int> numbersBefore;
    reader.numbers(&numbersBefore);

    const Killed killed = timed ? killAtRandomMoment(tree, programs, random, runUs)
                                : killAtRandomCall(tree, programs, random, dir);
    ++tally.kills;
    if (!killed.killed) ++tally.missed;
    std::vector<int> said;
    if (const int number = savedNumber(killed.ran.out); number > 0) {
      ++tally.saidSaved;
      said.push_back(number);
    }

    // What the kill left, as readers see it before the next run.
    std::string checkSaid;
    const int shape = reader.check(&checkSaid);
    std::vector<int> numbersAfterKill;
    const bool listed = reader.numbers(&numbersAfterKill);
    const Ran last = reader({"show", tree.area, "last"});
    if (!listed || last.status != 0) {
      ++tally.readerDamage;
      problem("kill " + std::to_string(pair) + ": a reader met damage: " + last.err);
    }
    const bool newLeftover = leftoversIn(tree) != leftoversBefore;
    if (snapshot(tree) == before) {
      ++tally.nothing;
    } else if (newLeftover && shape == 0) {
      ++tally.workFile;
    } else if (shape == 0 && numbersAfterKill == numbersBefore) {
      ++tally.unseen;
    } else if (shape == 0 && numbersAfterKill.size() == numbersBefore.size() + 1) {
      ++tally.whole;
    } else if (shape == 1) {
      ++tally.mendable;
    } else {
      ++tally.damaged;
      problem("kill " + std::to_string(pair) + " left damage that no save mends: " + checkSaid);
    }
    ageLeftovers(tree);

    // The next run, as the node's script would start it after the kill.
    measured = std::chrono::steady_clock::now();
    const Ran next = run({programs.kelto}, keltoEnvironment(tree, 1));
    runUs = static_cast<int64_t>(secondsSince(measured) * 1e6);
    const int nextNumber = savedNumber(next.out);
    if (next.status != 0 || (nextNumber <= 0 && !saidAlreadyReported(next.out))) {
      ++tally.failedNext;
      problem("kill " + std::to_string(pair) + ": the next run failed:\n" + next.out);
    }
    if (nextNumber > 0) said.push_back(nextNumber);
    saidNumbers.insert(saidNumbers.end(), said.begin(), said.end());

    if (reader.check(&checkSaid) != 0) {
      ++tally.inconsistent;
      problem("kill " + std::to_string(pair) + ": after the next run: " + checkSaid);
    }
    std::vector<int> numbers;
    if (!reader.numbers(&numbers)) ++tally.readerDamage;
    if (duplicates(numbers) > 0) {
      ++tally.twice;
      problem("kill " + std::to_string(pair) + ": a number is in the store twice");
    }
    for (int number : numbers) {
      if (callOfNumber.count(number) != 0) continue;
      const std::string shown = reader.callOf(number);
      if (shown.empty()) {
        ++tally.readerDamage;
        problem("kill " + std::to_string(pair) + ": #" + std::to_string(number) +
                " cannot be shown with its report");
      }
      callOfNumber[number] = shown;
    }
    for (int number : said) {
      if (callOfNumber[number] != call) {
        ++tally.lost;
        problem("kill " + std::to_string(pair) + ": #" + std::to_string(number) +
                " was said saved for " + call + " but holds " + callOfNumber[number]);
      }
    }
    int reports = 0;
    for (const auto& [number, reported] : callOfNumber) reports += reported == call ? 1 : 0;
    if (reports == 0) {
      ++tally.lost;
      problem("kill " + std::to_string(pair) + ": the report of " + call + " is not in the store");
    }
    if (reports > 1) ++tally.reportedAgain;
    const std::vector<std::string> left = leftoversIn(tree);
    if (!left.empty()) {
      ++tally.leftovers;
      problem("kill " + std::to_string(pair) + ": left in the store: " + left.front());
    }
  }
  tally.twice += duplicates(saidNumbers);

  // At the end, every message once more: shown whole, the store sound.
  std::vector<int> numbers;
  if (!reader.numbers(&numbers)) ++tally.readerDamage;
  for (int number : numbers) {
    if (reader.callOf(number).empty()) {
      ++tally.readerDamage;
      problem("at the end: #" + std::to_string(number) + " cannot be shown with its report");
    }
  }
  std::string checkSaid;
  if (reader.check(&checkSaid) != 0) {
    ++tally.inconsistent;
    problem("at the end: " + checkSaid);
  }

  // A timed kill may come after the run has ended; one at a system call may
  // not.
  const bool held = (timed || tally.missed == 0) && tally.damaged == 0 && tally.readerDamage == 0 &&
                    tally.lost == 0 && tally.twice == 0 && tally.inconsistent == 0 &&
                    tally.leftovers == 0 && tally.failedNext == 0;
  std::printf(
      "store=%s kills=%d how=%s missed=%d left_nothing=%d left_unseen=%d left_whole=%d "
      "left_mendable=%d left_work_file=%d left_damage=%d said_saved=%d reported_again=%d "
      "reader_damage=%d lost=%d twice=%d inconsistent=%d leftovers=%d failed_next=%d "
      "messages=%zu seconds=%.1f held=%d\n",
      store.name.c_str(), tally.kills, timed ? "timed" : "strace", tally.missed, tally.nothing,
      tally.unseen, tally.whole, tally.mendable, tally.workFile, tally.damaged, tally.saidSaved,
      tally.reportedAgain, tally.readerDamage, tally.lost, tally.twice, tally.inconsistent,
      tally.leftovers, tally.failedNext, numbers.size(), secondsSince(began), held ? 1 : 0);
  return held ? 0 : 1;
}

// ---- once -----------------------------------------------------------------

// How many times each call is in the store, by the call its report names.
std::map<std::string, int> reportsInStore(const Reader& reader, bool* readable) {
  std::vector<int> numbers;
  *readable = reader.numbers(&numbers);
  std::map<std::string, int> reports;
  for (int number : numbers) {
    const std::string call = reader.callOf(number);
    if (call.empty()) *readable = false;
    ++reports[call];
  }
  return reports;
}

// The store's file, as it is named in its directory (any case).
std::string storeFile(const Tree& tree, const std::string& name) {
  for (const std::string& each : namesIn(tree.storeDir)) {
    if (lowerCase(each) == lowerCase(name)) return tree.storeDir + each;
  }
  return tree.storeDir + name;
}

// A process of its own that holds the store's update lock (an OFD lock, as
// the BBS's emulator takes it) until `release` is closed; it tells on
// `held` when it holds it.
pid_t holdStoreLock(const Tree& tree, const Pipe& release, const Pipe& held) {
  const bool hudson = tree.store.name == "hudson";
  const std::string path = storeFile(tree, hudson ? "msginfo.bbs" : tree.store.areaFile + ".jhr");
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(release.write);
  ::close(held.read);
  const int fd = ::open(path.c_str(), O_RDWR);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = hudson ? 406 : 0;
  lock.l_len = hudson ? 2 : 1;
  if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &lock) != 0) ::_exit(1);
  if (::write(held.write, "x", 1) != 1) ::_exit(1);
  ::close(held.write);
  char byte;
  while (::read(release.read, &byte, 1) > 0 || errno == EINTR) {
  }
  ::_exit(0);
}

// How many of the run's lines the activity log holds before the one that
// says a message was saved: what a copy of the tree logs in a run of the
// node's next call.
int linesBeforeTheSave(const Tree& tree, const Programs& programs, int node) {
  const std::string copy = tree.root.substr(0, tree.root.size() - 1) + "-copy/";
  copyTree(tree.root, copy);
  Tree copied = tree;
  copied.root = copy;
  const std::string logPath = copy + "kelto/kelto.log";
  const size_t before = fixtures::readWhole(logPath).size();
  run({programs.kelto}, keltoEnvironment(copied, node));
  const std::string log = fixtures::readWhole(logPath).substr(before);
  int lines = 0;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? end : end - at);
    if (line.find(" : Message Saved OK! #") != std::string::npos) {
      fs::remove_all(copy);
      return lines;
    }
    if (line.find(" : ") != std::string::npos) ++lines;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  fs::remove_all(copy);
  return -1;
}

int once(const Store& store, const std::string& dir, int runs, int rounds,
         const Programs& programs) {
  const auto began = std::chrono::steady_clock::now();
  const Tree tree = layOut(store, dir + "/bbs/", 1, false);
  const Reader reader{programs.keltomsg, tree.area};
  const bool traced = !programs.strace.empty();
  int failures = 0;
  auto fault = [&failures](const std::string& what) {
    ++failures;
    problem(what);
  };
  int index = 0;
  std::vector<std::string> calls;

  // Runs of one node released together: one posts the call, the others
  // find it reported.
  int sameNodeSaved = 0;
  for (int round = 0; round < rounds; ++round, ++index) {
    appendCall(tree, 1, index);
    calls.push_back(callKey(1, index));
    const Pipe barrier;
    std::vector<pid_t> pids;
    std::vector<std::string> screens;
    for (int i = 0; i < runs; ++i) {
      screens.push_back(dir + "/same-" + std::to_string(round) + "-" + std::to_string(i));
      const int out =
          ::open(screens.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      pids.push_back(start({programs.kelto}, keltoEnvironment(tree, 1), out, out, &barrier));
      ::close(out);
    }
    ::close(barrier.read);
    ::close(barrier.write);
    int saved = 0, already = 0;
    for (int i = 0; i < runs; ++i) {
      const int status = waitFor(pids[static_cast<size_t>(i)]);
      const std::string screen = fixtures::readWhole(screens[static_cast<size_t>(i)]);
      if (status != 0)
        fault("a run of one node at once ended with " + std::to_string(status) + ":\n" + screen);
      saved += savedNumber(screen) > 0;
      already += saidAlreadyReported(screen);
    }
    sameNodeSaved += saved;
    if (saved != 1 || already != runs - 1) {
      fault("round " + std::to_string(round) + ": " + std::to_string(saved) + " runs saved, " +
            std::to_string(already) + " found the call reported");
    }
  }

  // A commit that fails: never called saved, never posted twice.
  std::string fsyncCell = "skipped";
  if (traced) {
    appendCall(tree, 1, index);
    calls.push_back(callKey(1, index++));
    const Ran failed =
        run({programs.strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync", "-e",
             "inject=fdatasync:error=EIO:when=1", programs.kelto},
            keltoEnvironment(tree, 1));
    const Ran next = run({programs.kelto}, keltoEnvironment(tree, 1));
    const bool held = failed.status == 1 && savedNumber(failed.out) == 0 &&
                      (failed.out.find("did not confirm") != std::string::npos ||
                       failed.out.find("Report kept: ") != std::string::npos) &&
                      next.status == 0;
    if (!held) fault("a failing commit:\n" + failed.out + "\nthen:\n" + next.out);
    fsyncCell = held ? "pass" : "FAIL";
  }

  // The activity log cannot be written after the save: the call is
  // recorded all the same.
  std::string logCell = "skipped";
  if (traced) {
    appendCall(tree, 1, index);
    calls.push_back(callKey(1, index++));
    const int lines = linesBeforeTheSave(tree, programs, 1);
    const std::string logPath = tree.root + "kelto/kelto.log";
    const Ran failed = run(
        {programs.strace, "-f", "-qq", "-o", "/dev/null", "-P", logPath, "-e", "trace=write", "-e",
         "inject=write:error=ENOSPC:when=" + std::to_string(lines + 1) + "+", programs.kelto},
        keltoEnvironment(tree, 1));
    const Ran next = run({programs.kelto}, keltoEnvironment(tree, 1));
    const bool held = lines > 0 && failed.status == 0 && savedNumber(failed.out) > 0 &&
                      failed.out.find("Runtime error") == std::string::npos && next.status == 0 &&
                      saidAlreadyReported(next.out);
    if (!held)
      fault("a log that cannot be written after the save:\n" + failed.out + "\nthen:\n" + next.out);
    logCell = held ? "pass" : "FAIL";
  }

  // The store busy past the wait (netmail: its directory gone for a while):
  // the report is kept, and the next run posts it.
  appendCall(tree, 1, index);
  calls.push_back(callKey(1, index++));
  Ran kept;
  if (store.areaFile.empty() && store.name != "hudson") {
    const std::string away = tree.storeDir.substr(0, tree.storeDir.size() - 1) + "-away";
    fs::rename(tree.storeDir, away);
    kept = run({programs.kelto}, keltoEnvironment(tree, 1));
    fs::rename(away, tree.storeDir);
  } else {
    const Pipe release, held;
    const pid_t holder = holdStoreLock(tree, release, held);
    ::close(release.read);
    ::close(held.write);
    char byte;
    if (::read(held.read, &byte, 1) != 1) fault("the store's lock could not be taken");
    kept = run({programs.kelto}, keltoEnvironment(tree, 1));
    ::close(release.write);
    waitFor(holder);
    ::close(held.read);
  }
  const Ran posted = run({programs.kelto}, keltoEnvironment(tree, 1));
  const bool busyHeld = kept.status == 1 && kept.out.find("Report kept: ") != std::string::npos &&
                        posted.status == 0 &&
                        posted.out.find("Posted 1 kept report") != std::string::npos;
  if (!busyHeld) fault("a busy store:\n" + kept.out + "\nthen:\n" + posted.out);

  bool readable = true;
  std::map<std::string, int> reports = reportsInStore(reader, &readable);
  if (!readable) fault("keltomsg list or show met damage");
  int lost = 0, twice = 0;
  for (const std::string& call : calls) {
    const int count = reports[call];
    if (count == 0) ++lost;
    if (count > 1) twice += count - 1;
    if (count != 1)
      problem("the report of " + call + " is in the store " + std::to_string(count) + " times");
  }
  const bool keptLeft = !fs::is_empty(tree.root + "kelto") && [&] {
    for (const std::string& name : namesIn(tree.root + "kelto")) {
      if (name.rfind("kept-", 0) == 0) return true;
    }
    return false;
  }();
  if (keptLeft) fault("a kept report is still waiting");
  const bool held = failures == 0 && lost == 0 && twice == 0;
  std::printf(
      "store=%s runs=%d rounds=%d same_node_saved=%d calls=%zu lost=%d twice=%d fsync=%s "
      "log=%s busy=%s kept_left=%d seconds=%.1f held=%d\n",
      store.name.c_str(), runs, rounds, sameNodeSaved, calls.size(), lost, twice, fsyncCell.c_str(),
      logCell.c_str(), busyHeld ? "pass" : "FAIL", keptLeft ? 1 : 0, secondsSince(began),
      held ? 1 : 0);
  return held ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: kelto_stress load <store> <dir> <nodes> <rounds> <kelto> <keltomsg>\n"
               "       kelto_stress kills <store> <dir> <kills> <kelto> <keltomsg> <seed> "
               "[timed]\n"
               "       kelto_stress once <store> <dir> <runs> <rounds> <kelto> <keltomsg> "
               "[untraced]\n");
  return 2;
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 6) return usage();
  const std::optional<Store> store = storeNamed(args[1]);
  if (!store) return usage();
  const int count = std::atoi(args[3].c_str());
  if (args[0] == "load" && args.size() == 7 && !store->namedWorkFiles) {
    return load(*store, args[2], count, std::atoi(args[4].c_str()), {args[5], args[6], ""});
  }
  if (args[0] == "once" && (args.size() == 7 || (args.size() == 8 && args[7] == "untraced")) &&
      !store->namedWorkFiles) {
    const char* strace = "/usr/bin/strace";
    const bool traced = args.size() == 7 && ::access(strace, X_OK) == 0;
    return once(*store, args[2], count, std::atoi(args[4].c_str()),
                {args[5], args[6], traced ? strace : ""});
  }
  if (args[0] == "kills" && (args.size() == 7 || (args.size() == 8 && args[7] == "timed"))) {
    const bool timed = args.size() == 8;
    const char* strace = "/usr/bin/strace";
    if (!timed && ::access(strace, X_OK) != 0) {
      std::fprintf(stderr, "kelto_stress: %s is needed (or: timed)\n", strace);
      return 2;
    }
    if (timed && store->namedWorkFiles) return usage();
    return kills(*store, args[2], count, {args[4], args[5], strace},
                 static_cast<unsigned>(std::strtoul(args[6].c_str(), nullptr, 10)), timed);
  }
  return usage();
}

}  // namespace
}  // namespace kelto::stress

int main(int argc, char** argv) {
  try {
    return kelto::stress::main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelto_stress: %s\n", error.what());
    return 2;
  }
}

// kelto-demo DIR: writes a complete scratch BBS into DIR, so that anyone can
// try Kelto without a BBS, and prints the commands that run Kelto on it:
// from a build directory they name the kelto and keltomsg built beside it.
// The tree is described in fixtures/demo_tree.h; its text files are the
// project's samples, built into this program. On Windows the commands are
// those of cmd.exe.
#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "fixtures/demo_tree.h"
#include "fixtures/host_files.h"
#ifdef _WIN32
#include "platform/win32/win32_system.h"
#endif

namespace kelto::fixtures {
// Generated at build time from samples/ (cmake/embed_samples.cmake).
std::span<const SampleFile> builtInSamples();
}  // namespace kelto::fixtures

namespace {

constexpr char kUsage[] =
    "Usage: kelto-demo DIR\n"
    "Writes a scratch RemoteAccess BBS into DIR (a new or empty directory):\n"
    "CONFIG.RA, a log that ends with a VIP call, VIP.CTL, USERSIDX.BBS, a\n"
    "Hudson base, a JAM area, a netmail directory and one Kelto program\n"
    "directory per store, then prints the commands that try Kelto on it.\n";

namespace fs = std::filesystem;

// Empty when `dir` is missing or an empty directory; otherwise why it
// cannot be used.
std::string unusable(const std::string& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return error.message();
  if (!fs::is_directory(status)) return std::make_error_code(std::errc::not_a_directory).message();
  fs::directory_iterator entries(dir, error);
  if (error) return error.message();
  if (entries != fs::directory_iterator()) {
    return "not empty; give a new or empty directory, so that nothing in it is overwritten";
  }
  return {};
}

// The real path of `path`; empty when it does not exist.
std::string realPath(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  return error ? std::string() : real.string();
}

#ifdef _WIN32
// The text as one word for cmd.exe, quoted only where it has a space.
std::string quoted(const std::string& text) {
  return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

// How the printed commands name `program` (kelto, keltomsg): by the path
// of the one beside kelto-demo when there is one, else by its name.
std::string commandFor(const std::string& program) {
  const fs::path self = kelto::Win32System().programPath();
  const fs::path beside = self.parent_path() / (program + ".exe");
  std::error_code error;
  return !self.empty() && fs::is_regular_file(beside, error) ? quoted(beside.string()) : program;
}

// The forms of cmd.exe: paths with "\\", one variable set per line.
constexpr char kSeparator = '\\';
constexpr const char* kNodeScript = "batch file";

std::string settingLines(const std::string& driveC) {
  return "  set RA=C:\\RA\n  set KELTO_DRIVE_C=" + driveC + "\n";
}

// `command` run with KELTO_HOME set to `home`.
std::string withHome(const std::string& home, const std::string& command) {
  return "  set KELTO_HOME=" + home + "\n  " + command + "\n";
}
#else
// The text as one word for a POSIX shell.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

// How the printed commands name `program` (kelto, keltomsg), so that they
// run as printed: by its name when the shell finds the one beside kelto-demo
// on PATH (an installed Kelto), else by the path of the one beside it (a
// build directory), else by its name.
std::string commandFor(const std::string& program) {
  const std::string self = realPath("/proc/self/exe");
  const std::string beside = self.empty() ? std::string()
                                          : realPath(self.substr(0, self.rfind('/') + 1) + program);
  if (beside.empty() || ::access(beside.c_str(), X_OK) != 0) return program;
  const char* path = std::getenv("PATH");
  const std::string dirs = path == nullptr ? std::string() : path;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end == start ? std::string(".") : dirs.substr(start, end - start);
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return realPath(candidate) == beside ? program : quoted(beside);
    }
    start = end + 1;
  }
  return quoted(beside);
}

// The forms of a POSIX shell: paths with "/", variables set for a command
// before it.
constexpr char kSeparator = '/';
constexpr const char* kNodeScript = "script";

std::string settingLines(const std::string& driveC) {
  return "  export RA='C:\\RA' KELTO_DRIVE_C=" + quoted(driveC) + "\n";
}

// `command` run with KELTO_HOME set to `home`.
std::string withHome(const std::string& home, const std::string& command) {
  return "  KELTO_HOME=" + quoted(home) + " " + command + "\n";
}
#endif

// `root` ends in kSeparator.
void printCommands(const std::string& root) {
  using kelto::fixtures::demoStores;
  const std::string kelto = commandFor("kelto");
  const std::string keltomsg = commandFor("keltomsg");
  const std::string homes = root + "kelto" + kSeparator;
  std::printf("A demo BBS is in %s (drive C: of the BBS).\n\n", root.c_str());
  std::printf("Run Kelto on it as a node's %s runs it after a call; each store\n", kNodeScript);
  std::printf("has its own program directory (KELTO_HOME):\n\n");
  std::fputs(settingLines(root.substr(0, root.size() - 1)).c_str(), stdout);
  for (const auto& store : demoStores()) {
    std::fputs(withHome(homes + std::string(store.folder), kelto).c_str(), stdout);
    std::printf("      posts %.*s\n", static_cast<int>(store.posts.size()), store.posts.data());
  }
  std::printf("\nAdd /T to check the set-up and post nothing. The report, afterwards:\n\n");
  std::printf("  %s show --config %s last\n", keltomsg.c_str(),
              quoted(homes + "hudson-local" + kSeparator + "KELTO.CFG").c_str());
  std::printf("\nEach program directory holds Kelto's activity log, kelto.log. Compile\n");
  std::printf("your own wording of the report's activity lines with\n\n");
  std::fputs(
      withHome(homes + "hudson-local", kelto + " LANG " + quoted(homes + "LANGUAGE.TXT")).c_str(),
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string dir = argv[1];
  if (const std::string reason = unusable(dir); !reason.empty()) {
    std::fprintf(stderr, "kelto-demo: %s: %s\n", dir.c_str(), reason.c_str());
    return 1;
  }
  try {
    kelto::fixtures::makeDirectories(dir);
    if (const std::string real = realPath(dir); !real.empty()) dir = real;
    if (dir.back() != '/' && dir.back() != fs::path::preferred_separator) {
      dir += static_cast<char>(fs::path::preferred_separator);
    }
    kelto::fixtures::writeDemoTree(dir, kelto::fixtures::builtInSamples());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelto-demo: %s\nkelto-demo: the tree in %s is incomplete\n", e.what(),
                 dir.c_str());
    return 1;
  }
  printCommands(dir);
  return 0;
}

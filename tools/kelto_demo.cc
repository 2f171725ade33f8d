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

// `root` ends in "\\".
void printCommands(const std::string& root) {
  using kelto::fixtures::demoStores;
  const std::string kelto = commandFor("kelto");
  const std::string keltomsg = commandFor("keltomsg");
  std::printf("A demo BBS is in %s (drive C: of the BBS).\n\n", root.c_str());
  std::printf("Run Kelto on it as a node's batch file runs it after a call; each store\n");
  std::printf("has its own program directory (KELTO_HOME):\n\n");
  std::printf("  set RA=C:\\RA\n");
  std::printf("  set KELTO_DRIVE_C=%s\n", root.substr(0, root.size() - 1).c_str());
  for (const auto& store : demoStores()) {
    std::printf("  set KELTO_HOME=%skelto\\%.*s\n", root.c_str(),
                static_cast<int>(store.folder.size()), store.folder.data());
    std::printf("  %s\n", kelto.c_str());
    std::printf("      posts %.*s\n", static_cast<int>(store.posts.size()), store.posts.data());
  }
  std::printf("\nAdd /T to check the set-up and post nothing. The report, afterwards:\n\n");
  std::printf("  %s show --config %s last\n", keltomsg.c_str(),
              quoted(root + "kelto\\hudson-local\\KELTO.CFG").c_str());
  std::printf("\nEach program directory holds Kelto's activity log, kelto.log. Compile\n");
  std::printf("your own wording of the report's activity lines with\n\n");
  std::printf("  set KELTO_HOME=%skelto\\hudson-local\n", root.c_str());
  std::printf("  %s LANG %s\n", kelto.c_str(), quoted(root + "kelto\\LANGUAGE.TXT").c_str());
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
  const std::string beside =
      self.empty() ? std::string() : realPath(self.substr(0, self.rfind('/') + 1) + program);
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

// `root` ends in "/".
void printCommands(const std::string& root) {
  using kelto::fixtures::demoStores;
  const std::string kelto = commandFor("kelto");
  const std::string keltomsg = commandFor("keltomsg");
  std::printf("A demo BBS is in %s (drive C: of the BBS).\n\n", root.c_str());
  std::printf("Run Kelto on it as a node's script runs it after a call; each store\n");
  std::printf("has its own program directory (KELTO_HOME):\n\n");
  std::printf("  export RA='C:\\RA' KELTO_DRIVE_C=%s\n",
              quoted(root.substr(0, root.size() - 1)).c_str());
  for (const auto& store : demoStores()) {
    std::printf("  KELTO_HOME=%s %s\n", quoted(root + "kelto/" + std::string(store.folder)).c_str(),
                kelto.c_str());
    std::printf("      posts %.*s\n", static_cast<int>(store.posts.size()), store.posts.data());
  }
  std::printf("\nAdd /T to check the set-up and post nothing. The report, afterwards:\n\n");
  std::printf("  %s show --config %s last\n", keltomsg.c_str(),
              quoted(root + "kelto/hudson-local/KELTO.CFG").c_str());
  std::printf("\nEach program directory holds Kelto's activity log, kelto.log. Compile\n");
  std::printf("your own wording of the report's activity lines with\n\n");
  std::printf("  KELTO_HOME=%s %s LANG %s\n", quoted(root + "kelto/hudson-local").c_str(),
              kelto.c_str(), quoted(root + "kelto/LANGUAGE.TXT").c_str());
}

#endif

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

// The one seam between Kelto and the operating system.
//
// Kelto was a DOS program and shares its files with DOS programs running in
// dosemu2 or DOSBox on the same disk. The interfaces below offer the DOS file
// services, the environment, the clock, the text screen and the keyboard in
// the terms the rest of the program is written in. Only main() creates the
// real implementation (posix_platform.h); everything else receives these
// interfaces, so tests can replace any of them (platform/testing/).
//
// Paths: every path given to Files is the text as Kelto composed it. It may be
// a DOS path (C:\RA\RA.LOG; a drive letter X: maps to the directory named by
// the environment variable KELTO_DRIVE_X, an unmapped drive fails with 3) or
// a host path (/srv/bbs/ra/RA.LOG). Backslashes are separators. A component
// that does not exist in its exact case is matched case-insensitively in its
// directory. The name NUL, in any case, exists in every existing directory.
// What a lookup found may be remembered for the rest of the run, never in a
// way that hides a change another program makes (posix_files.h).
//
// Failures: every operation returns a 16-bit DOS/run-time code (status.h);
// nothing throws.
#ifndef KELTO_PLATFORM_PLATFORM_H_
#define KELTO_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace kelto {

// The system the programs are built for, as the banner names it.
#ifdef _WIN32
inline constexpr std::string_view kHostSystemName = "Windows";
#else
inline constexpr std::string_view kHostSystemName = "Linux";
#endif

// DOS open mode bytes (access in the low bits, sharing in bits 4-6). Only the
// two deny-none modes are ever used: protection against concurrent writers
// comes from region locks.
inline constexpr uint8_t kModeReadDenyNone = 0x40;
inline constexpr uint8_t kModeReadWriteDenyNone = 0x42;

// DOS file attribute bits, as used by find first/next masks and entries.
// On Linux: read-only = no write permission for the owner; hidden = a name
// that begins with "."; system = never set (Linux has no such flag);
// directory = a directory; archive = set on every regular file.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// An open file. Negative means none.
using FileHandle = int32_t;
inline constexpr FileHandle kNoHandle = -1;

enum class SeekFrom { kStart, kCurrent, kEnd };

// One directory entry as a DOS find first/next returns it.
struct DirEntry {
  std::string name;             // the name as stored on the host
  uint8_t attributes = 0;       // kAttr* bits
  uint32_t size = 0;            // bytes (files over 4 GiB report 0xFFFFFFFF)
  uint32_t packedDateTime = 0;  // DOS packed date (high word) and time (low)
};

// A directory search in progress (find first/next). After a successful
// findFirst or findNext the entry found is entries[next - 1] (current()).
struct FindState {
  std::vector<DirEntry> entries;  // every match, sorted by name (namesOnly:
                                  // in the directory's own order)
  size_t next = 0;                // index of the next entry to hand out
  // Set by the caller before findFirst when only names and the directory
  // and hidden bits are wanted: the search then reads the directory alone,
  // without asking for each entry's details, may leave size, date and the
  // read-only bit 0, and does not sort the matches. A scan of a large
  // netmail directory needs no more.
  bool namesOnly = false;

  // The entry the last successful step found; null before any.
  const DirEntry* current() const {
    return next > 0 && next <= entries.size() ? &entries[next - 1] : nullptr;
  }
};

// The step of findNext every Files takes alike: the next entry of `state`,
// 18 when none is left (and from then on).
Status advanceFind(FindState* state);

class Files {
 public:
  virtual ~Files() = default;

  // Opens an existing file with a DOS mode byte (kModeReadDenyNone or
  // kModeReadWriteDenyNone). Fails with 2 (no such file), 3 (no such
  // directory), 5 (refused), 4 (too many open files).
  virtual Result<FileHandle> open(std::string_view path, uint8_t mode) = 0;

  // Opens an existing file for read and write (deny none) to change it in
  // place, only when the path names the file itself and the file has no
  // other name: a symbolic link, a file with a second (hard) link or one
  // that is not a plain file fails (5), so that the caller puts a new file
  // in the name's place instead and never writes through to another file.
  // Otherwise fails as `open` does.
  virtual Result<FileHandle> openInPlace(std::string_view path) = 0;

  // Creates a file, or truncates an existing one, open for read and write.
  virtual Result<FileHandle> create(std::string_view path) = 0;

  // Creates a file that must not exist yet (80 when it does).
  virtual Result<FileHandle> createNew(std::string_view path) = 0;

  // Opens a file for appending, creating it when missing: every write goes
  // to the end of the file in one system call (O_APPEND). `created` tells
  // whether this call made the file.
  virtual Result<FileHandle> openAppend(std::string_view path, bool* created) = 0;

  // Creates a file with a name of the system's making in `directory` (empty
  // = current directory), exclusively, and leaves it open in *handle. Returns
  // the full path: `directory`, a separator where needed, and the new name.
  virtual Result<std::string> createUnique(std::string_view directory, FileHandle* handle) = 0;

  virtual Status close(FileHandle handle) = 0;

  // Reads up to `count` bytes; fewer at the end of the file is no error.
  virtual Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) = 0;

  // Writes `count` bytes; returns how many were written. A short count means
  // the disk is full; callers treat it as 101. When the disk is full before
  // the first byte, the write fails with 101.
  virtual Result<uint32_t> write(FileHandle handle, const void* buffer, uint32_t count) = 0;

  // Moves the file position; returns the new position from the start.
  virtual Result<uint64_t> seek(FileHandle handle, int64_t offset, SeekFrom from) = 0;

  virtual Result<uint64_t> size(FileHandle handle) = 0;

  // Cuts or extends the file to `size` bytes.
  virtual Status truncate(FileHandle handle, uint64_t size) = 0;

  // Locks a byte range with DOS semantics: a range held through another open
  // of the file (this or another process) fails at once with 33; a handle
  // never conflicts with itself. Open-file-description locks: closing some
  // other handle of the same file does not release them.
  virtual Status lock(FileHandle handle, uint64_t offset, uint64_t length) = 0;
  virtual Status unlock(FileHandle handle, uint64_t offset, uint64_t length) = 0;

  // Makes the written data durable, with what reading it back needs (fdatasync).
  virtual Status commit(FileHandle handle) = 0;
  // Starts handing the file's written data to the disk and returns without
  // waiting; only a later commit says whether the disk took it. A save that
  // commits several files starts them all first, so that the disk writes
  // them together rather than one commit after another.
  virtual void startCommit(FileHandle) {}

  virtual Status remove(std::string_view path) = 0;

  // Renames a file. Never replaces an existing target: that fails with 5.
  virtual Status rename(std::string_view from, std::string_view to) = 0;

  // Renames a file over `to`, replacing a file of that name in one step: a
  // reader opening `to` meanwhile gets the old file or the new one, never
  // neither and never a part. Both must be in one directory tree of one
  // disk (17 otherwise); 3 when a directory is missing.
  virtual Status replace(std::string_view from, std::string_view to) = 0;

  // Whether this process may write the file, or create files in the
  // directory, that `path` names; nothing is written. 0 when it may; 5 when
  // permissions forbid it, 19 on a read-only file system, 2 or 3 when the
  // file or directory does not exist.
  virtual Status checkWritable(std::string_view path) = 0;

  virtual Status makeDirectory(std::string_view path) = 0;

  // Starts a search for `pattern` (a path whose last component may hold the
  // DOS wildcards * and ?, matched case-insensitively, 8.3 style). Ordinary
  // files always match; hidden, system and directory entries only when their
  // bit is in `attributeMask`. Fails with 18 when nothing matches, 3 when the
  // directory does not exist.
  virtual Status findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) = 0;
  // The next match; 18 when there is none.
  virtual Status findNext(FindState* state) = 0;

  // The host path a path resolves to (for diagnostics and tests); fails as
  // open would for an unmapped drive.
  virtual Result<std::string> resolve(std::string_view path) = 0;

  // The current directory as a host path ending in "/".
  virtual std::string currentDirectory() = 0;

  // --- Work files: written whole before any other program can see them ---

  // Creates a file in `directory` (empty = current directory) that no other
  // program can reach by name, open for read and write in *handle. Where
  // the file system has unnamed files it is one of them (it disappears when
  // the handle is closed, unless publish has named it); elsewhere it is made
  // exclusively under a name kWorkFilePrefix + 8 letters and digits +
  // kWorkFileSuffix, which its maker removes when it does not publish it.
  // Returns the full path of that name (the directory, a separator where
  // needed, the name), or empty text for an unnamed file. Fails with 3 when
  // the directory does not exist, else as create does.
  virtual Result<std::string> createWorkFile(std::string_view directory, FileHandle* handle) = 0;

  // Gives the work file open in `handle` the name `path`, never replacing
  // anything: fails with 80 when an entry of that name exists in any case of
  // its letters (a file, a directory, a link, even one that leads nowhere),
  // and when such an entry appears at the same moment. The file then keeps
  // no new name. The handle stays open. 6 for a handle that is not a work
  // file still waiting for its name.
  virtual Status publish(FileHandle handle, std::string_view path) = 0;
};

// The name of a work file that had to be given a name (see createWorkFile):
// what a later run looks for to remove the leftovers of a run that was
// killed before it could publish or remove its work file.
inline constexpr std::string_view kWorkFilePrefix = "kelto-";
inline constexpr std::string_view kWorkFileSuffix = ".tmp";

// The time of day and date, as the DOS clock gives it.
struct ClockReading {
  uint16_t year = 1980;
  uint8_t month = 1;      // 1-12
  uint8_t day = 1;        // 1-31
  uint8_t dayOfWeek = 0;  // 0 = Sunday
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

// A command line for the system's shell, with what it is given.
struct CommandRequest {
  std::string commandLine;  // handed to the shell as it is, never edited
  std::string workingDir;   // host path of the directory it runs in
  // Set in its environment beside (or over) the program's own variables.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string input;             // its standard input; then end of input
  uint32_t timeLimitMs = 10000;  // past it, the command is ended
};

// How a command ran. Its standard output went nowhere.
struct CommandResult {
  bool started = false;        // false: it could not be run (firstErrorLine says why)
  bool timedOut = false;       // it was ended at its time limit
  int exitStatus = -1;         // its exit status, when it exited
  int signal = 0;              // the signal that ended it, else 0
  std::string firstErrorLine;  // the first line of its standard error

  bool succeeded() const { return started && !timedOut && signal == 0 && exitStatus == 0; }
};

class System {
 public:
  virtual ~System() = default;

  // The value of an environment variable; empty when unset.
  virtual std::string getEnv(std::string_view name) = 0;

  // The real path of the running executable.
  virtual std::string programPath() = 0;

  // Local date and time to the hundredth of a second.
  virtual ClockReading now() = 0;

  // Waits `ms` milliseconds.
  virtual void sleepMs(uint32_t ms) = 0;

  // Ends the process with `code`, leaving the terminal as it was found.
  [[noreturn]] virtual void exitProcess(int code) = 0;

  // The difference of local time from UTC, in minutes east, at the local
  // moment `local`. 0 where the system cannot tell.
  virtual int32_t utcOffsetMinutes(const ClockReading& local);

  // Runs `request.commandLine` with the system's shell and waits for it, at
  // most its time limit: past it the command and everything it started are
  // ended. Its standard output is discarded; its standard error is kept
  // for its first line; the command never holds the program up by not
  // reading its input. Where commands cannot be run: not started, with
  // "cannot be run here".
  virtual CommandResult runCommand(const CommandRequest& request);

  // The path of the program `name` names, as the shell would find it (a
  // name with a "/" as it is, else through PATH), when it is one this
  // process may run; empty when it is none.
  virtual std::string findProgram(std::string_view name);
};

// Text attributes 0-15: the 16 colours of the PC text screen (background 0).
class Screen {
 public:
  virtual ~Screen() = default;

  virtual void setAttribute(uint8_t attribute) = 0;
  virtual uint8_t attribute() const = 0;
  // The attribute in effect when the program started.
  virtual uint8_t startupAttribute() const = 0;

  // Confines output to columns x1-x2, rows y1-y2 (1-based, inclusive).
  virtual void setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) = 0;
  virtual void clearScreen() = 0;

  // Writes code page 437 text at the cursor.
  virtual void write(std::string_view text) = 0;
  virtual void writeLine(std::string_view text) = 0;  // text, then a line end
  virtual void carriageReturn() = 0;
  virtual void clearToEndOfLine() = 0;

  // How many rows of the window a page of text may fill on a terminal
  // before it has to pause, or the lines scroll away unseen: the window's
  // rows on the terminal's own height (else LINES, else 24 rows). 0 when the
  // output is not a terminal, which nobody reads page by page.
  virtual int pageRows() const { return 0; }
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // True when a key is waiting. False once input has ended.
  virtual bool keyPressed() = 0;

  // Waits for a key and returns it (0-255), without echo. As on the PC, a
  // cursor, editing or function key is two keys: 0, then its scan code.
  // Returns kEndOfInput at once when input has ended (a pipe or file that
  // has run dry).
  virtual int readKey() = 0;
  static constexpr int kEndOfInput = -1;

  virtual void delayMs(uint32_t ms) = 0;

  // The speaker. A terminal has none: at most one BEL per tone.
  virtual void toneOn(uint16_t frequency) = 0;
  virtual void toneOff() = 0;
};

// What a part of the program is handed to reach the operating system.
struct Platform {
  Files& files;
  System& system;
  Screen& screen;
  Keyboard& keyboard;
};

// An input/output failure that the step it happened in has no answer for:
// the failure's code, the step ("language file open") and the file it was
// on (empty for none). A library hands it back; only the run ends the
// program with it (runtimeStop). Success, code 0, is the default.
struct [[nodiscard]] RuntimeError {
  uint16_t code = 0;
  std::string place;
  std::string path;

  bool ok() const { return code == 0; }
  // Marks a result as deliberately not examined.
  void ignore() const {}
};

// The text of the run-time stop: "Runtime error <code> at <place>", and
// for a step on a file ": " and the file's host path (the path as given
// when it does not resolve): "Runtime error 3 at activity log create:
// /srv/bbs/kelto/kelto.log".
std::string runtimeErrorText(Files& files, const RuntimeError& error);

// Ends the program after an unhandled input/output failure: shows
// runtimeErrorText and exits with its code. Does not pass through the
// normal exit routine.
[[noreturn]] void runtimeStop(Platform& platform, const RuntimeError& error);
[[noreturn]] void runtimeStop(Platform& platform, uint16_t code, std::string_view place);
[[noreturn]] void runtimeStop(Platform& platform, uint16_t code, std::string_view place,
                              std::string_view path);

}  // namespace kelto

#endif  // KELTO_PLATFORM_PLATFORM_H_

// The terminal as the program found it, and its restoration at every ending.
//
// PosixScreen and PosixKeyboard report here what they change (colours, the
// scroll region, raw input); restoreTerminal() undoes all of it. It runs at a
// normal end (atexit and ~PosixPlatform), from System::exitProcess and from
// the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT, which then end the
// process by the same signal, and before a stop by Ctrl-Z. It is
// async-signal-safe and may run any number of times.
//
// The screen's text also waits here until it leaves in one write: the
// screen queues the pieces of a line and flushes at the line's end; the
// keyboard and the clock flush before every wait, and restoring the terminal
// flushes first, so nothing queued is lost at any of those endings.
#ifndef KELTO_PLATFORM_TERMINAL_H_
#define KELTO_PLATFORM_TERMINAL_H_

#include <string_view>

namespace kelto {

// Output on `fd` now has (or no longer has) a non-default attribute.
void noteTerminalColours(int fd, bool changed);
// Output on `fd` now has (or no longer has) a scroll region.
void noteTerminalScrollRegion(int fd, bool set);
// The sequences that set the colours and the scroll region in effect (empty:
// none), written again when the program continues after Ctrl-Z.
void noteTerminalColourCode(std::string_view code);
void noteTerminalRegionCode(std::string_view code);
// Switches the terminal on `fd` to raw input without echo (no line
// editing, no echo, Enter read as CR; signals and output processing stay
// on), saving its settings first. False when `fd` is not a terminal, or
// when it is one whose foreground is another process group (changing it
// would stop us).
bool enterRawTerminalInput(int fd);

// True when `fd` is a terminal (our controlling one) whose foreground is
// another process group: reading it would stop the process (SIGTTIN).
bool terminalInBackground(int fd);

// Queues screen bytes for `fd`; they leave at the next flush, or at once
// when the queue is full. Bytes queued for another descriptor are flushed
// first.
void queueTerminalOutput(int fd, std::string_view bytes);
// Writes whatever is queued, in one write where the descriptor takes it all.
// Cheap when nothing is queued.
void flushTerminalOutput();

// Flushes the queued output, resets the attributes, releases the scroll
// region and restores the saved input settings.
void restoreTerminal();
// Only the output half: queued text, attributes and scroll region.
void restoreTerminalOutput();

// Installs the signal handlers and the atexit hook, once per process. A
// signal that was ignored when the program started stays ignored. Ctrl-Z
// (SIGTSTP) restores the terminal before the program stops, and puts the
// output back as it was when it continues. SIGPIPE is
// ignored: output to a reader that has gone away is dropped instead of
// killing the run half-way.
void installTerminalRestore();

}  // namespace kelto

#endif  // KELTO_PLATFORM_TERMINAL_H_

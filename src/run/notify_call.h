// The notification command (NOTIFY): run after each report is saved and
// recorded, with the report's text on its standard input and its facts in
// its environment (report/call_event.h). A failing command is shown and
// logged; it changes neither the report nor the run's exit code.
#ifndef KELTO_RUN_NOTIFY_CALL_H_
#define KELTO_RUN_NOTIFY_CALL_H_

#include <string>

#include "report/call_event.h"
#include "run/run_driver.h"

namespace kelto {

// Runs NOTIFY, when it is set, with `event` and `text` (the report as the
// sysop reads it). A failure (exit status, signal, the time limit, not
// run) is a line on the screen and in the log, with the first line of the
// command's standard error. True when it ran and succeeded, or is not set.
bool runNotifyCommand(RunState& run, const CallEvent& event, const std::string& text);

// Test mode: the command line, whether its first word is a program that
// can be run, and what it would be given; with /NOTIFY it runs once with a
// sample event marked as a test. False when the check or the test run
// fails; true when NOTIFY is not set.
bool checkNotifyCommand(RunState& run);

// The first word of a command line, as the shell splits it (quotes
// removed); empty for none.
std::string firstCommandWord(std::string_view commandLine);

}  // namespace kelto

#endif  // KELTO_RUN_NOTIFY_CALL_H_

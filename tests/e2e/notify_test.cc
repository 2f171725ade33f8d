// NOTIFY: the command after a saved report, run by the real program, with
// a hook script that records what it was given.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_tree.h"
#include "fixtures/jam_area.h"
#include "support/json_value.h"

namespace kelto::testing {
namespace {

// Records its standard input and each KELTO_ variable into notify.<NAME>
// files of the program directory.
constexpr char kHook[] =
    "cat > notify.stdin\n"
    "for name in CALLER SUBJECT TO FROM STORE AREA NUMBER NODE CALL_START CALL_END ENDING "
    "SYSTEM EVENT TEST; do\n"
    "  eval \"value=\\${KELTO_$name-unset}\"\n"
    "  printf '%s' \"$value\" > \"notify.$name\"\n"
    "done\n";

// A fixed zone, so that the offset of the call's times is known on any
// machine: December is winter time, +01:00.
const std::map<std::string, std::string> kZone = {{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"},
                                                  {"TASK", "3"}};

// A VIP call's tree with the hook installed. The hook leaves its files in kelto/, where given()
// reads them back; they stay there from one run to the next, so ran() tells whether the hook has
// run since the tree was made, not whether the last run started it.
class NotifyTree : public VipTree {
 public:
  // The lines of `more` go behind the defaults. A second NOTIFY given this way follows "NOTIFY=sh
  // hook.sh", and the failure cases below need that later line to be the one that counts.
  explicit NotifyTree(const std::vector<std::string>& more = {}) {
    tree().write("kelto/hook.sh", kHook);
    std::vector<std::string> settings = {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                         "MSGBASE=C:\\MSGBASE\\", "NOTIFY=sh hook.sh"};
    settings.insert(settings.end(), more.begin(), more.end());
    tree().writeProgramConfig(settings);
  }
  // The hook writes "unset" for a variable that does not exist and an empty file for one that
  // exists but is empty, so the two can be told apart.
  std::string given(const std::string& name) const { return tree().read("kelto/notify." + name); }
  // A finished hook never leaves this file empty unless the variable itself was empty: it holds
  // the ending or the word "unset". A file that was never written has to read as empty.
  bool ran() const { return !given("ENDING").empty(); }
  fixtures::RunOutcome run(std::vector<std::string> args = {}) {
    fixtures::RunRequest request;
    request.args = std::move(args);
    // TASK is what the run takes its node number from: the 3 here comes back as NODE.
    request.env = kZone;
    return tree().run(request);
  }
};

// Looks for a part of the screen, not a whole line, so callers can give just the fixed beginning
// of a message.
bool shows(const fixtures::RunOutcome& outcome, const std::string& line) {
  return outcome.screen.find(line) != std::string::npos;
}

TEST(Notify, TheCommandGetsTheReportAsTextAndEveryFactOfTheCallOnLinux) {
  NotifyTree bbs;
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_EQ(bbs.hudsonMessages(), 1u);
  EXPECT_TRUE(shows(outcome, "NOTIFY command run")) << outcome.screen;

  // The text as the sysop reads it: UTF-8, LF ends, no control lines.
  const std::string text = bbs.given("stdin");
  EXPECT_NE(text.find("Hello Sam Sysop,\nJohn Doe has called.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("* Downloaded File(s):"), std::string::npos) << text;
  // Each of these characters is three bytes in UTF-8 (E2 95 90), so the search fails if the
  // report's own single-byte characters are passed on unconverted.
  EXPECT_NE(text.find("\u2550\u2550\u2550"), std::string::npos) << text;  // the footer's rule
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\x01'), std::string::npos);
  // Searched for by name as well, to notice a control line that lost its 01h byte but not its
  // text.
  EXPECT_EQ(text.find("MSGID"), std::string::npos);

  // One table for both forms of the event: first the variables are compared with it, then the
  // JSON.
  const std::vector<std::pair<std::string, std::string>> facts = {
      {"CALLER", "John Doe"},
      {"SUBJECT", "VIP Caller!"},
      {"TO", "Sam Sysop"},
      {"FROM", "Kelto 1.03"},
      {"STORE", "hudson"},
      {"AREA", "001"},
      {"NUMBER", "1"},
      {"NODE", "3"},
      {"CALL_START", "2026-12-22T13:38:48+01:00"},
      {"CALL_END", "2026-12-22T13:45:00+01:00"},
      {"ENDING", "normal"},
      {"SYSTEM", "This RemoteAccess BBS"},
      {"TEST", "unset"},
  };
  for (const auto& [name, value] : facts) EXPECT_EQ(bbs.given(name), value) << name;

  const std::optional<JsonValue> event = parseJson(bbs.given("EVENT"));
  ASSERT_TRUE(event) << bbs.given("EVENT");
  for (const auto& [name, value] : facts) {
    std::string key;
    // The JSON keys are the variable names in lower case, as CALL_START and "call_start". The cast
    // to unsigned char is needed because tolower is undefined for negative values.
    for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // What the hook reports as "unset" is a key that is absent from the JSON.
    if (name == "TEST") {
      EXPECT_FALSE(event->has("test"));
    } else if (name == "NUMBER") {
      // The message number is a JSON number, while its variable can only be text.
      EXPECT_EQ((*event)["number"].number, 1);
    } else {
      EXPECT_EQ((*event)[key].text, value) << key;
    }
  }
  ASSERT_EQ((*event)["activities"].items.size(), 1u);
  EXPECT_EQ((*event)["activities"].items[0]["text"].text, "* Downloaded File(s):");
  EXPECT_EQ((*event)["activities"].items[0]["count"].number, 1);
}

TEST(Notify, AHostileCallerNameReachesTheCommandOnlyAsDataOnLinux) {
  NotifyTree bbs;
  // Closes a double-quoted string, starts a new command, substitutes one in both notations and
  // ends with a lone single quote. Whichever part a shell would execute leaves a PWNED file
  // behind.
  const std::string name = "Eve \"; touch PWNED1; # $(touch PWNED2) `touch PWNED3` '";
  bbs.tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex({fixtures::userRecord(name)}));
  bbs.tree().write("ra/VIP.CTL", fixtures::crlfLines({name}));
  bbs.writeCall("13:38:48", name);
  // A command line that names the caller's variable, as a sysop might.
  bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                 "MSGBASE=C:\\MSGBASE\\",
                                 "NOTIFY=sh hook.sh; echo \"$KELTO_CALLER\" > caller.txt"});
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_EQ(bbs.given("CALLER"), name);
  // The shell does not parse an expanded value again, so the name arrives whole; the newline is
  // echo's own.
  EXPECT_EQ(bbs.tree().read("kelto/caller.txt"), name + "\n");
  EXPECT_EQ(parseJson(bbs.given("EVENT")).value()["caller"].text, name);
  // The root of the tree, the program directory where the command runs, and the BBS's directory.
  for (const std::string dir : {"", "kelto/", "ra/"}) {
    for (const char* file : {"PWNED1", "PWNED2", "PWNED3"}) {
      EXPECT_FALSE(bbs.tree().exists(dir + file)) << dir << file;
    }
  }
}

TEST(Notify, AFailingCommandIsShownAndLoggedAndChangesNothingElseOnLinux) {
  struct Case {
    const char* notify;
    const char* line;
  };
  // The shell in the second case kills itself, so the program sees a signal and not an exit
  // status. 127 is the shell's status for a command it cannot find; its wording differs between
  // shells, so the expected text stops before it.
  const Case cases[] = {
      {"NOTIFY=echo 'mail: no route' >&2; exit 3",
       "NOTIFY command failed (exit status 3: mail: no route)"},
      {"NOTIFY=kill -9 $$", "NOTIFY command failed (ended by signal 9)"},
      {"NOTIFY=sleep 30", "NOTIFY command failed (ended after NOTIFYWAIT=1 seconds)"},
      {"NOTIFY=/no/such/program", "NOTIFY command failed (exit status 127: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notify);
    // A new tree for each case keeps the message count at 1 and the log free of the other cases'
    // lines. The limit of one second holds for all of them, but only the sleep reaches it.
    NotifyTree bbs({c.notify, "NOTIFYWAIT=1"});
    const fixtures::RunOutcome outcome = bbs.run();
    // The report is already saved when the command fails, so the run still counts as a success.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_EQ(bbs.hudsonMessages(), 1u);
    EXPECT_TRUE(shows(outcome, std::string("!  ") + c.line)) << outcome.screen;
    EXPECT_NE(bbs.tree().read("kelto/kelto.log").find(c.line), std::string::npos);
    // The command's own output never reaches the screen.
    EXPECT_EQ(outcome.screen.find("no route\n"), std::string::npos);
  }
}

TEST(Notify, AKeptReportIsNotifiedWhenItIsPostedOnLinux) {
  NotifyTree bbs;
  // Replaces the constructor's settings with a JAM area that does not exist yet, which makes the
  // first run keep its report.
  bbs.tree().writeProgramConfig(
      {"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\LATER", "NOTIFY=sh hook.sh"});
  EXPECT_EQ(bbs.run().exitCode, 1);
  EXPECT_FALSE(bbs.ran());  // kept, not saved: nothing to tell yet

  bbs.tree().makeDirectory("JAM");
  ASSERT_TRUE(fixtures::writeJamArea(bbs.tree().root() + "JAM/LATER", fixtures::buildJamArea({})));
  const fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(shows(outcome, "Posted 1 kept report")) << outcome.screen;
  EXPECT_EQ(bbs.given("CALLER"), "John Doe");
  EXPECT_EQ(bbs.given("STORE"), "jam");
  EXPECT_EQ(bbs.given("AREA"), "C:\\JAM\\LATER");
  EXPECT_EQ(bbs.given("NUMBER"), "1");
  // The time of the call itself, kept with the report, not the time of posting.
  EXPECT_EQ(bbs.given("CALL_START"), "2026-12-22T13:38:48+01:00");
}

TEST(Notify, TestModeChecksTheCommandAndRunsItOnlyWithNotifyOnLinux) {
  NotifyTree bbs;
  fixtures::RunOutcome outcome = bbs.run({"/T"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(shows(outcome, "NOTIFY: sh hook.sh")) << outcome.screen;
  EXPECT_TRUE(shows(outcome, "Check NOTIFY: ok (it is given the report's text")) << outcome.screen;
  EXPECT_FALSE(bbs.ran());

  outcome = bbs.run({"/T", "/NOTIFY"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(shows(outcome, "NOTIFY test event sent")) << outcome.screen;
  // The variable says "1" where the JSON has a true boolean.
  EXPECT_EQ(bbs.given("TEST"), "1");
  const std::optional<JsonValue> event = parseJson(bbs.given("EVENT"));
  ASSERT_TRUE(event);
  EXPECT_TRUE((*event)["test"].boolean);
  EXPECT_EQ((*event)["caller"].text, "John Doe");
  EXPECT_EQ(bbs.hudsonMessages(), 0u);  // nothing posted

  // A script named relative to the program directory, where it runs.
  bbs.tree().write("kelto/hook", std::string("#!/bin/sh\n") + kHook);
  // "./hook" is started directly, so it needs the execute permission and the "#!" line; "sh
  // hook.sh" needs neither.
  ASSERT_EQ(::chmod((bbs.tree().root() + "kelto/hook").c_str(), 0755), 0);
  bbs.tree().writeProgramConfig(
      {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\", "NOTIFY=./hook"});
  outcome = bbs.run({"/T"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(shows(outcome, "Check NOTIFY: ok")) << outcome.screen;

  bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                 "MSGBASE=C:\\MSGBASE\\", "NOTIFY=no-such-notifier --now"});
  outcome = bbs.run({"/T"});
  EXPECT_EQ(outcome.exitCode, 1);
  // Only the first word of the command is looked up and named; "--now" is its argument.
  EXPECT_TRUE(shows(outcome, "!  Check NOTIFY: no-such-notifier is not a program that can be run"))
      << outcome.screen;
}

}  // namespace
}  // namespace kelto::testing

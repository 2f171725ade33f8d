/*
 * Feeds parameter lists to the command line parser and compares the options it sets, written out
 * as one line of text. parse() builds a new platform and new options for each row, so no row sees
 * what another one set. The last test keeps its own platform instead, because it looks at the
 * screen after ProcessExit has ended the parse.
 */
#include "run/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"

namespace kelto::testing {
namespace {

RunOptions parse(const std::vector<std::string>& parameters) {
  TestPlatform test;
  RunOptions options;
  parseCommandLine(test.platform, parameters, options);
  return options;
}

// The options as one readable text, so a table can state them.
std::string describe(const RunOptions& o) {
  std::string text;
  // The words come out in the order of the calls below, not in that of the parameters: "/T", "?"
  // reads "help test". A new option needs its own call here, or the table cannot see it.
  auto flag = [&text](bool set, const std::string& name) {
    if (set) text += (text.empty() ? "" : " ") + name;
  };
  flag(o.helpRequested, "help");
  flag(o.langCompile, "lang");
  flag(o.langDump, "dump");
  flag(o.testMode, "test");
  flag(o.noLog, "nolog");
  flag(o.pauseAtExit, "pause");
  flag(o.specialList, "special");
  flag(o.dualMode, "dual");
  flag(!o.langSourcePath.empty(), "src=" + o.langSourcePath.str());
  flag(!o.altConfigPath.empty(), "cfg=" + o.altConfigPath.str());
  flag(!o.controlListPath.empty(), "list=" + o.controlListPath.str());
  flag(o.versionRequested, "version");
  flag(o.json, "json");
  flag(o.notifyTest, "notify");
  // Unknown switches keep their order and repeat. Plain words such as "word" and "T" leave no
  // trace in the text.
  for (const ShortText& word : o.unknownSwitches) flag(true, "unknown=" + word.str());
  return text;
}

TEST(ParseCommandLine, FormsAndSwitches) {
  struct Case {
    std::vector<std::string> parameters;
    std::string options;
  };
  // LANG is a command only as the first parameter: "/LANG", "x.txt" gives lang and src, but after
  // "/T" the same two give nolog, as "/l" does.
  const Case cases[] = {
      {{}, ""},
      {{"LANG", "vip.txt", "/P"}, "lang src=vip.txt"},
      {{"lang", "Mixed.Txt"}, "lang src=Mixed.Txt"},
      {{"dump", "/P"}, "dump"},
      {{"?"}, "help"},
      {{"/T", "?", "/P"}, "help test"},
      {{"/T", "/?", "/P"}, "help test pause"},
      {{"/Test", "-t", "/l", "-P"}, "test nolog pause"},
      {{"/CKELTO2.CFG"}, "cfg=KELTO2.CFG"},
      {{"/c"}, ""},
      {{"/F"}, ""},
      {{"/fc:\\ra\\special.lst"}, "special list=c:\\ra\\special.lst"},  // as typed
      {{"/FA.LST", "/DB.LST"}, "special dual list=B.LST"},
      {{"/DB.LST", "/F"}, "dual"},
      {{"word", "/x", "/", "-", "T"}, "unknown=/x unknown=/ unknown=-"},
      {{"/T?", "/Pause"}, "test pause"},
      {{"--help", "/T"}, "help"},
      {{"/T", "-h"}, "help test"},
      {{"HELP"}, "help"},
      {{"--version", "/T"}, "version"},
      {{"--verbose"}, "unknown=--verbose"},
      {{"/LANG", "LANGUAGE.TXT"}, "lang src=LANGUAGE.TXT"},
      {{"-lang", "vip.txt"}, "lang src=vip.txt"},
      {{"/T", "/LANG", "x.txt"}, "test nolog"},
      {{"/T", "/NOTIFY", "--JSON"}, "test json notify"},
      {{"-notify", "--json"}, "json notify"},
      {{"/Notifyme"}, "unknown=/Notifyme"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& p : c.parameters) joined += p + " ";
    EXPECT_EQ(describe(parse(c.parameters)), c.options) << joined;
  }
}

TEST(ParseCommandLine, LangWithoutAFileNameShowsTheSyntaxAndEndsAtOnce) {
  TestPlatform test;
  test.screen.setAttribute(3);
  RunOptions options;
  try {
    parseCommandLine(test.platform, {"LANG"}, options);
    // If the parser returned, the catch block and its check of the exit code would be skipped
    // without notice.
    ADD_FAILURE() << "the run went on";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  ASSERT_EQ(test.screen.lines().size(), 2u);
  EXPECT_EQ(test.screen.lines()[0].text, "!  No Language Textfile Name Given...");
  EXPECT_EQ(test.screen.lines()[0].attribute, 12);
  EXPECT_EQ(test.screen.lines()[1].text, "Syntax: KELTO LANG TextFileName");
  EXPECT_EQ(test.screen.lines()[1].attribute, 14);
  EXPECT_EQ(test.screen.attribute(), test.screen.startupAttribute());
}

}  // namespace
}  // namespace kelto::testing

/*
 * Checks how the settings decide a report's sender, subject, addressee and area, and which message
 * is given when they cannot be used. Both tests are tables: a row fills a fresh ProgramConfig, one
 * function is called, and the values it returns are compared. No directory or base is made here,
 * so the paths in the rows are only text.
 */
#include "report/report_target.h"

#include <string>

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(ReportTarget, SenderSubjectAddresseeAreaAndTemplate) {
  struct Case {
    const char* name;
    ProgramConfig config;
    bool specialList;
    ReportTarget target;
  };
  // Gives each row its own copy of the same defaults with just the tested settings changed, so a
  // different result comes from that change.
  auto config = [](auto change) {
    ProgramConfig c;
    c.sysopName = "Sam Sysop";
    c.msgBase = "C:\\MSG\\";
    c.board = "001";
    c.mailPath = "c:\\mail\\";
    change(c);
    return c;
  };
  const Case cases[] = {
      {"hudson",
       config([](ProgramConfig& c) { c.baseType = "H"; }),
       false,
       {"Kelto 1.03", "VIP Caller!", "Sam Sysop", "H001C:\\MSG\\", ""}},
      {"lower-case h is hudson too",
       config([](ProgramConfig& c) { c.baseType = "h"; }),
       false,
       {"Kelto 1.03", "VIP Caller!", "Sam Sysop", "H001C:\\MSG\\", ""}},
      {"jam to msgTo",
       config([](ProgramConfig& c) {
         c.baseType = "J";
         c.msgTo = "Co Sysop";
       }),
       true,
       {"Kelto 1.03", "Special User Check!", "Co Sysop", "JC:\\MSG\\", ""}},
      {"netmail between two nodes",
       config([](ProgramConfig& c) {
         // The sender is the sysop only because the two nodes differ; the next row has equal nodes
         // and keeps the program's name. The area is F plus mailPath, without board or msgBase.
         c.netmail = true;
         c.fromNode = "2:280/1";
         c.toNode = "2:280/2";
       }),
       false,
       {"Sam Sysop", "VIP Caller!", "Sam Sysop", "Fc:\\mail\\", ""}},
      {"netmail to the same node",
       config([](ProgramConfig& c) {
         c.netmail = true;
         c.fromNode = "2:280/1";
         c.toNode = "2:280/1";
       }),
       false,
       {"Kelto 1.03", "VIP Caller!", "Sam Sysop", "Fc:\\mail\\", ""}},
  };
  RunEnvironment environment;
  environment.programDir = "C:\\KELTO\\";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.specialList = c.specialList;
    ReportTarget target = reportTarget(options, environment, c.config);
    EXPECT_EQ(target.sender, c.target.sender);
    EXPECT_EQ(target.subject, c.target.subject);
    EXPECT_EQ(target.addressee, c.target.addressee);
    EXPECT_EQ(target.areaId, c.target.areaId);
    EXPECT_EQ(target.templatePath, "C:\\KELTO\\KELTO.MSG");
  }
}

TEST(ReportTargetProblem, WhereTheReportGoesIsCheckedFirst) {
  struct Case {
    std::string baseType;
    std::string board;
    bool netmail;
    std::string mailPath;
    std::string problem;
  };
  // Ends inside an open bracket: a row adds its BOARD value and the closing bracket, as in
  // (BOARD=201).
  const std::string boardRule =
      "BOARD must be three digits from 001 to 200 for a Hudson base (BOARD=";
  // An empty problem means the settings are accepted. 200 is the highest board taken, 000 and 201
  // lie just outside, and 1 fails for its single digit. JAM needs no board. With netmail on, the
  // last row's bad board goes unmentioned and only MAILPATH is reported.
  const Case cases[] = {
      {"H", "001", false, "", ""},
      {"h", "200", false, "", ""},
      {"J", "", false, "", ""},
      {"H", "1234", false, "", boardRule + "1234)"},
      {"H", "1", false, "", boardRule + "1)"},
      {"H", "", false, "", boardRule + ")"},
      {"h", "000", false, "", boardRule + "000)"},
      {"H", "201", false, "", boardRule + "201)"},
      {"H", "abc", false, "", boardRule + "abc)"},
      {"H", "010 ; sysop board", false, "",
       boardRule + "010 ; sysop board): comments go on lines of their own"},
      {"", "001", false, "",
       "BASETYPE must be H for a Hudson base or J for a JAM area (BASETYPE=)"},
      {"", "", true, "C:\\MAIL", ""},
      {"H", "x", true, "", "MAILPATH must name the netmail directory (MAILPATH=)"},
  };
  for (const Case& c : cases) {
    ProgramConfig config;
    config.baseType = c.baseType;
    config.board = c.board;
    config.netmail = c.netmail;
    config.mailPath = c.mailPath;
    EXPECT_EQ(reportTargetProblem(config), c.problem) << c.baseType << " " << c.board;
  }
}

}  // namespace
}  // namespace kelto

/*
 * Runs configuration lines through applyConfigLine and checks what two functions make of the
 * result: startupProblem, which returns one text that is empty when nothing is wrong, and
 * settingsWarnings, which returns a list. Both also take a TemplateHeader, whose addressee and
 * origin can stand in place of the settings. The first tests build that header by hand; the last
 * one reads the sample templates and configurations from the source tree. Messages are compared
 * whole, so a change of wording in the checks has to be made here as well.
 */
#include "run/settings_problems.h"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_files.h"
#include "shared/program_config.h"

namespace kelto::testing {
namespace {

// The lines go into one config in order, so later ones build on earlier ones. The kind that
// applyConfigLine returns is dropped: a line with an unknown keyword changes nothing and raises no
// error here.
ProgramConfig configOf(const std::vector<std::string>& lines) {
  RunEnvironment environment;
  ProgramConfig config;
  for (const std::string& line : lines) applyConfigLine(line, environment, config);
  return config;
}

// The refused value is quoted with its inner blanks kept. The hint about comments is added where a
// blank and a semicolon stand in the value: "24   ; expanded log" gets it, "abc" and "5s" do not.
TEST(SettingsCheck, ValueThatDoesNotParseIsNamedAsWritten) {
  struct Case {
    std::vector<std::string> lines;
    std::string problem;
  };
  // NOTIFYWAIT is probed at its edges: 3600 passes, 0 and 3601 are refused. COPYCOLUMN=$18 passes
  // because the dollar sign marks a hexadecimal number, here 24. BASETYPE=H in the cases about
  // other keys keeps the base type from being the problem reported.
  const Case cases[] = {
      {{"BASETYPE=H", "COPYCOLUMN=24"}, ""},
      {{"BASETYPE=j", "COPYCOLUMN=$18"}, ""},
      // An empty BASETYPE is the store check's to refuse; NET needs none.
      {{"BASETYPE="}, ""},
      {{"NET", "BASETYPE=netmail", "FROMNODE=1:2/3", "TONODE=1:2/4"}, ""},
      {{"BASETYPE=J ; a JAM area"},
       "BASETYPE must be H for a Hudson base or J for a JAM area (BASETYPE=J ; a JAM area): "
       "comments go on lines of their own"},
      {{"BASETYPE=Squish"},
       "BASETYPE must be H for a Hudson base or J for a JAM area (BASETYPE=Squish)"},
      {{"BASETYPE=H", "COPYCOLUMN=24   ; expanded log"},
       "COPYCOLUMN must be the column number of the caller's name (COPYCOLUMN=24   ; expanded "
       "log): comments go on lines of their own"},
      {{"BASETYPE=H", "COPYCOLUMN=abc"},
       "COPYCOLUMN must be the column number of the caller's name (COPYCOLUMN=abc)"},
      {{"BASETYPE=H", "NOTIFYWAIT=3600"}, ""},
      {{"BASETYPE=H", "NOTIFYWAIT=0"},
       "NOTIFYWAIT must be the seconds the NOTIFY command may take, 1 to 3600 (NOTIFYWAIT=0)"},
      {{"BASETYPE=H", "NOTIFYWAIT=3601"},
       "NOTIFYWAIT must be the seconds the NOTIFY command may take, 1 to 3600 (NOTIFYWAIT=3601)"},
      {{"BASETYPE=H", "NOTIFYWAIT=5s"},
       "NOTIFYWAIT must be the seconds the NOTIFY command may take, 1 to 3600 (NOTIFYWAIT=5s)"},
      {{"BASETYPE=H", "FROMNODE=2:280/5 ; my node"},
       "FROMNODE is not a valid address (zone:net/node.point, each part 0 to 65535): 2:280/5 ; "
       "my node: comments go on lines of their own"},
  };
  for (const Case& c : cases) {
    // The empty header has no origin, so the settings alone decide. Where a problem is expected,
    // the last line of the case is the one at fault, which makes it a useful label.
    EXPECT_EQ(startupProblem(configOf(c.lines), {}), c.problem) << c.lines.back();
  }
}

// Zone, net or node must be other than zero, and a point alone is not enough: 0:0/0.4 is refused,
// 0:0/1 passes. A template origin can supply what FROMNODE lacks. The bare 7 is enough for that,
// as a node other than zero makes the address usable whatever fills zone and net.
TEST(SettingsCheck, EchomailAndNetmailNeedAnOriginAddress) {
  const std::string echo =
      "FROMNODE must give this system's address (FROMNODE=zone:net/node) for echomail: the "
      "report would come from 0:0/0";
  const std::string net =
      "FROMNODE must give this system's address (FROMNODE=zone:net/node) for netmail: the "
      "report would come from 0:0/0";
  struct Case {
    std::vector<std::string> lines;
    // Unset means that the template names no origin, which is not the same as naming 0:0/0.
    std::optional<ShortText> templateOrigin;
    std::string problem;
  };
  const Case cases[] = {
      {{"BASETYPE=H", "BOARD=001"}, {}, ""},  // a local report needs none
      {{"BASETYPE=J"}, {}, ""},
      {{"BASETYPE=H", "ECHO"}, {}, echo},
      {{"BASETYPE=H", "ECHO", "FROMNODE=0:0/0.4"}, {}, echo},
      {{"BASETYPE=H", "ECHO", "FROMNODE=2:280/5"}, {}, ""},
      {{"BASETYPE=H", "ECHO", "FROMNODE=0:0/1"}, {}, ""},
      {{"BASETYPE=H", "ECHO"}, ShortText("2:280/5"), ""},
      {{"BASETYPE=H", "ECHO"}, ShortText("0:0/0"), echo},
      {{"NET", "MAILPATH=C:\\NM"}, {}, net},
      {{"NET", "MAILPATH=C:\\NM", "TONODE=2:280/1"}, ShortText("7"), ""},
  };
  for (const Case& c : cases) {
    TemplateHeader header;
    header.origin = c.templateOrigin;
    EXPECT_EQ(startupProblem(configOf(c.lines), header), c.problem) << c.lines.back();
  }
}

// The comparison fixes the order as well as the texts: first the value holding " ;", then the
// addressee, then the origin. "Harbour;no blank" gives no warning because no blank stands before
// its semicolon.
TEST(SettingsCheck, WarnsOfCommentsInTextsAndOfTemplateHeaderOverrides) {
  const ProgramConfig config = configOf({"SYSOP=Bob Owner", "SYSTEM=Harbour BBS ; my board",
                                         "ORIGIN=Harbour;no blank", "ECHO", "FROMNODE=1:234/56"});
  TemplateHeader header;
  // An underscore stands for a blank: the warning shows Sam_Sysop as Sam Sysop.
  header.toName = ShortText("Sam_Sysop");
  header.origin = ShortText("2:280/5.1");
  EXPECT_EQ(settingsWarnings(config, header),
            (std::vector<std::string>{
                "SYSTEM=Harbour BBS ; my board holds \" ;\": the report shows it as part of the "
                "value; comments go on lines of their own",
                "the template's %T line sends the report to Sam Sysop, not SYSOP=Bob Owner",
                "the template's %D line puts 2:280/5.1 in the origin line, not "
                "FROMNODE=1:234/56"}));

  // A header line that says what the settings say is no override; %D of a
  // local report changes nothing; MSGTO is named when it is the addressee.
  ProgramConfig local = configOf({"SYSOP=Bob Owner", "MSGTO=Ann Other", "BASETYPE=J"});
  // The leading blank is no difference, so this name equals MSGTO. The header still carries the
  // origin set above, which goes without a warning as the local settings have no ECHO.
  header.toName = ShortText(" Ann Other");
  EXPECT_TRUE(settingsWarnings(local, header).empty());
  // The sysop's name counts as an override here, because MSGTO is set and takes precedence over
  // SYSOP as the addressee.
  header.toName = ShortText(" Bob Owner");
  EXPECT_EQ(settingsWarnings(local, header),
            (std::vector<std::string>{
                "the template's %T line sends the report to Bob Owner, not MSGTO=Ann Other"}));
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

// Splits at LF and drops one CR before it; binary mode keeps the library from changing line ends
// first. A last line without LF is returned too.
std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The samples a sysop copies never send the report elsewhere than the
// settings say, and every shipped configuration passes start-up as it is.
TEST(SettingsCheck, SamplesAsShippedNeverOverrideTheSettings) {
  const std::string samples = std::string(KELTO_SOURCE_DIR) + "/samples/";
  PosixFiles files;
  const TemplateHeader header = readTemplateHeader(files, samples + "KELTO.MSG");
  // With all three unset the header has nothing to put in place of a setting, which the loop below
  // builds on.
  EXPECT_FALSE(header.toName || header.origin || header.destination);
  for (const char* config : {"SAMPLE.CFG", "hudson-local/KELTO.CFG", "hudson-echo/KELTO.CFG",
                             "jam/KELTO.CFG", "netmail/KELTO.CFG", "sample_bbs/kelto/KELTO.CFG"}) {
    SCOPED_TRACE(config);
    const ProgramConfig settings = configOf(fileLines(samples + config));
    EXPECT_EQ(startupProblem(settings, header), "");
    EXPECT_TRUE(settingsWarnings(settings, header).empty());
    // Changed by hand to another addressee, the settings are still obeyed.
    ProgramConfig renamed = settings;
    // A name in the header that happened to equal the shipped SYSOP would go unnoticed above; with
    // the name changed it would bring a warning.
    renamed.sysopName = "Bob Owner";
    EXPECT_TRUE(settingsWarnings(renamed, header).empty());
  }
  // This directory has a template of its own. The loop pairs its configuration with the top-level
  // KELTO.MSG, so this one is read separately.
  EXPECT_FALSE(
      readTemplateHeader(files, samples + "sample_bbs/kelto/KELTO.MSG").toName.has_value());
}

}  // namespace
}  // namespace kelto::testing

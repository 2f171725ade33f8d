// kelto(1) is the one reference: its keyword list is the program's keyword
// table, its failure lines are the lines the program shows (each where the
// page says it ends the run, with the exit code the page gives), its reasons
// are the program's words for them, and its exit codes are the program's.
// Each failure line of the page is provoked below on a scratch BBS; a line
// reworded in the program needs its row here and its entry in the page.
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/jam_area.h"
#include "keltomsg/keltomsg.h"
#include "shared/exit_status.h"
#include "shared/failure_reason.h"
#include "shared/program_config.h"

namespace kelto::testing {
namespace {

// The page's source lines.
std::vector<std::string> pageLines(const std::string& name) {
  // EXPECT_TRUE rather than ASSERT_TRUE, which cannot be used in a function that returns a value:
  // a page that cannot be opened marks the test failed and gives an empty vector, so callers find
  // no tags.
  std::ifstream in(std::string(KELTO_SOURCE_DIR) + "/doc/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The words of a request line, quotes honoured: `.BI "Unable to open " path`
// gives {".BI", "Unable to open ", "path"}.
std::vector<std::string> requestWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  // Kept apart from `word` being non-empty, so that a quoted empty argument `""` still counts as a
  // word. Blanks in a row add nothing, as the second one finds inWord already false.
  bool inWord = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The text of roff escapes the pages use in their tags.
std::string unescaped(const std::string& text) {
  // Each position is tried against the table, and the scan then moves past the whole escape, so a
  // replacement is never read again: `\e-` gives `\-` and not `-`. An escape that is not in the
  // table stays in the text as written, so a page that starts using another one in a tag needs a
  // row here.
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\e", "\\"}, {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}};
  std::string result;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [escape, value] : kEscapes) {
      if (text.compare(i, std::string(escape).size(), escape) == 0) {
        result += value;
        i += std::string(escape).size();
        replaced = true;
        break;
      }
    }
    if (!replaced) result += text[i++];
  }
  return result;
}

// One .TP tag of a section: its words in bold (or roman) as they stand, the
// words in italics as placeholders.
struct Tag {
  std::string subsection;  // the .SS title above it
  std::string text;        // as the page shows it, placeholders in italics
  std::regex pattern;      // the literal parts, each placeholder ".*"
  // Counted after unescaping and before regex quoting. EveryFailureLineIsShown... uses it to
  // choose between entries that fit the same line: the greater count wins.
  size_t literal = 0;      // characters written out
};

// Puts a backslash before each regex metacharacter, `$&` being the matched character: `(F10)`
// becomes `\(F10\)`. Without it the brackets, dots and question marks in the page's messages would
// be read as regex syntax.
std::string regexQuoted(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The tags of the section `section` (an .SH title).
std::vector<Tag> sectionTags(const std::vector<std::string>& page, const std::string& section) {
  std::vector<Tag> tags;
  bool inSection = false;
  std::string subsection;
  for (size_t i = 0; i < page.size(); ++i) {
    const std::string& line = page[i];
    // Every .SH line opens or closes the section, so the scan stops collecting at the next title.
    // The title is compared as it stands in the source, without requestWords, so it must be
    // written without quotes.
    if (line.rfind(".SH ", 0) == 0) inSection = line.substr(4) == section;
    if (!inSection) continue;
    // Tags that come before the first .SS of a section keep an empty subsection, for which
    // subsectionCode gives -3.
    if (line.rfind(".SS ", 0) == 0) subsection = line.substr(4);
    // Only a bare `.TP` counts; one with an indent argument is passed over. The tag itself is the
    // following source line, so a .TP that ends the page has none.
    if (line != ".TP" || i + 1 >= page.size()) continue;
    const std::vector<std::string> words = requestWords(page[i + 1]);
    if (words.empty()) continue;
    // The tag line must start with a font macro: its first word is taken as the macro and never
    // becomes part of the tag's text.
    const std::string macro = words[0];
    // Which of the alternating words are in italics.
    const auto italic = [&](size_t n) {
      // Words count from 1, since words[0] is the macro, so odd ones take the macro's first font.
      // For `.BI "Unable to open " path` word 1 is bold and word 2 italic, which gives the pattern
      // `Unable to open .*` and a literal count of 15. A macro not named here is treated as having
      // its italics second.
      if (macro == ".I") return true;
      if (macro == ".B" || macro == ".BR" || macro == ".RB") return false;
      const bool firstItalic = macro == ".IB" || macro == ".IR";
      return (n % 2 == 1) == firstItalic;
    };
    Tag tag{subsection, "", std::regex(), 0};
    std::string pattern;
    for (size_t n = 1; n < words.size(); ++n) {
      const std::string word = unescaped(words[n]);
      // `.B` sets its arguments with a blank between them, while the alternating macros join
      // theirs directly; the blank has to be added here or a multi-word `.B` tag would not match
      // the program's line.
      const std::string joined = macro == ".B" && n > 1 ? " " + word : word;
      tag.text += joined;
      pattern += italic(n) ? ".*" : regexQuoted(joined);
      if (!italic(n)) tag.literal += joined.size();
    }
    tag.pattern = std::regex(pattern);
    tags.push_back(tag);
  }
  return tags;
}

// The exit code that a DIAGNOSTICS subsection gives its lines: "... with
// exit code 1" gives 1; -1 for lines after which the run goes on, -2 for the
// run-time stops, whose code is the error number.
int subsectionCode(const std::string& title) {
  const size_t at = title.find("exit code ");
  // The 10 is the length of "exit code ". std::stoi stops at the first character after the digits
  // and throws if there are none, so a number has to follow these words in the title.
  if (at != std::string::npos) return std::stoi(title.substr(at + 10));
  if (title.find("goes on") != std::string::npos) return -1;
  if (title.find("Run-time") != std::string::npos) return -2;
  // Neither an exit code nor a known ending: a subsection such as Reasons, or no subsection at
  // all. The callers leave such tags out, so a new kind of DIAGNOSTICS subsection goes unchecked
  // until it is given a case above.
  return -3;
}

// The screen's lines without their kind (the bell, then a character and
// two blanks); a line without one as it stands ("Runtime error ...").
std::vector<std::string> shownLines(const std::string& screen) {
  std::vector<std::string> lines;
  for (std::string line : linesOf(screen)) {
    // The bell has to go first, as the test for the kind counts from the start of the line: `\a!
    // Not a VIP Caller` becomes `!  Not a VIP Caller` and then `Not a VIP Caller`. A line of three
    // characters or fewer is kept whole.
    if (!line.empty() && line[0] == '\a') line.erase(0, 1);
    lines.push_back(line.size() > 3 && line.compare(1, 2, "  ") == 0 ? line.substr(3) : line);
  }
  return lines;
}

void remove(const VipTree& bbs, const std::string& relative) {
  // A failed ASSERT leaves only this helper, not the test that called it: the case still runs,
  // with the failure recorded under its trace.
  ASSERT_EQ(::unlink((bbs.tree().root() + relative).c_str()), 0) << relative;
}

const std::vector<std::string> kHudson = {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                          "MSGBASE=C:\\MSGBASE\\"};
const std::vector<std::string> kNetmail = {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NETMAIL\\",
                                           "FROMNODE=2:280/5", "TONODE=2:280/5"};

// The lines are taken by value, so the shared kHudson and kNetmail stay as they are for the cases
// that follow.
std::vector<std::string> with(std::vector<std::string> lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

TEST(ManualPage, KeywordsAreTheProgramsKeywords) {
  std::set<std::string> listed;
  for (const Tag& tag : sectionTags(pageLines("kelto.1"), "KELTO.CFG")) {
    std::istringstream words(tag.text);
    std::string word;
    // One tag may list several keywords, separated by commas. Only leading blanks are stripped, so
    // a blank before a comma would become part of the keyword and fail the comparison.
    while (std::getline(words, word, ',')) {
      while (!word.empty() && word[0] == ' ') word.erase(0, 1);
      listed.insert(word);
    }
  }
  std::set<std::string> keywords;
  for (std::string_view keyword : configKeywords()) keywords.insert(std::string(keyword));
  // Compared as whole sets, so it fails both for a keyword the page leaves out and for one that
  // only the page knows.
  EXPECT_EQ(listed, keywords);

  // SAMPLE.CFG shows each of them as a setting.
  std::ifstream in(std::string(KELTO_SOURCE_DIR) + "/samples/SAMPLE.CFG", std::ios::binary);
  // The extra brackets round the first iterator are needed: without them the line would declare a
  // function instead of a string. The file is opened in binary so that the carriage returns the
  // pattern below looks for are still there.
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& keyword : keywords) {
    // The keyword has to start its line, after a `;` at most, and end at `=` or the carriage
    // return. So `;NOTIFY=` shows NOTIFY, while `NOTIFYWAIT=60` does not. Keywords go into the
    // pattern unquoted and so must be free of regex metacharacters.
    EXPECT_TRUE(std::regex_search(sample, std::regex("(^|\n);?" + keyword + "(=|\r)")))
        << keyword << " is not in SAMPLE.CFG";
  }
}

TEST(ManualPage, ExitCodesAreTheProgramsExitCodes) {
  std::vector<std::string> codes;
  for (const Tag& tag : sectionTags(pageLines("kelto.1"), "EXIT STATUS")) codes.push_back(tag.text);
  // A vector and not a set, so the page's order and a code listed twice matter too. The "N" is
  // compared as plain text, the way tag.text holds it.
  EXPECT_EQ(codes, (std::vector<std::string>{std::to_string(kExitDone),
                                             std::to_string(kExitNotDone), "N"}));
  std::set<int> given;
  for (const Tag& tag : sectionTags(pageLines("kelto.1"), "DIAGNOSTICS")) {
    // Negative results are markers of subsectionCode and not exit codes, so they stay out of the
    // set. A subsection counts only if it has at least one tag.
    if (subsectionCode(tag.subsection) >= 0) given.insert(subsectionCode(tag.subsection));
  }
  EXPECT_EQ(given, (std::set<int>{kExitDone, kExitNotDone}));

  codes.clear();
  for (const Tag& tag : sectionTags(pageLines("keltomsg.1"), "EXIT STATUS")) {
    codes.push_back(tag.text);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{std::to_string(kKeltomsgDone),
                                             std::to_string(kKeltomsgFoundProblems),
                                             std::to_string(kKeltomsgFailed)}));
}

TEST(ManualPage, ReasonsAreTheProgramsWords) {
  std::string reasons;
  bool inReasons = false;
  for (const std::string& line : pageLines("kelto.1")) {
    // The prefix `.S` covers both .SH and .SS, so whichever heading comes next ends the Reasons
    // text.
    if (line.rfind(".S", 0) == 0) inReasons = line == ".SS Reasons";
    // Source lines are joined with newlines, so a reason has to stand on one line of the page to
    // be found below. Unescaping turns `\(dq` into the quotation marks that the search includes.
    if (inReasons) reasons += unescaped(line) + "\n";
  }
  for (unsigned code = 0; code < 300; ++code) {
    const std::string words = failureWords(static_cast<uint16_t>(code));
    // A code whose words begin with "error " is taken to have none of its own, and the page need
    // not list it.
    if (words.rfind("error ", 0) == 0) continue;
    // The quotation marks are part of the search, so a short reason is not found inside a longer
    // one. The check runs one way only: a reason that stands on the page but not in the program
    // passes.
    EXPECT_NE(reasons.find("\"" + words + "\""), std::string::npos)
        << "code " << code << ": \"" << words << "\" is not among the page's reasons";
  }
}

// A failure line of the page, provoked: what to change in the VIP tree (a
// VIP call reported into board 1 of a Hudson base), and the line the run
// shows ({root}: the tree's root, {prog}: the program directory).
struct Provoked {
  const char* what;
  // Called before the run under test. It may change the tree, the request, or both, and may itself
  // run the program first to leave something behind for that run.
  std::function<void(VipTree&, fixtures::RunRequest&)> setUp;
  std::string line;
};

TEST(ManualPage, EveryFailureLineIsShownAndEndsTheRunAsThePageSaysOnLinux) {
  // The grouping below is for the reader only: the exit code a case must give comes from the
  // page's subsection in which its line is found. Each case looks for a single line, so the same
  // setup can appear twice; the missing JAM area shows both "Unable to open msg base" and "Report
  // kept".
  const Provoked cases[] = {
      // The run ends with exit code 1.
      {"RA unset", [](VipTree&, fixtures::RunRequest& r) { r.unset = {"RA"}; },
       "RA Enviornment variable not set"},
      {"no KELTO.CFG", [](VipTree& b, fixtures::RunRequest&) { remove(b, "kelto/KELTO.CFG"); },
       "No KELTO.CFG in {prog}: set KELTO_HOME to Kelto's directory (KELTO.CFG, KELTO.MSG, "
       "kelto.log)"},
      {"no file of /C", [](VipTree&, fixtures::RunRequest& r) { r.args = {"/CNOSUCH.CFG"}; },
       "NOSUCH.CFG not found, or corrupt..."},
      {"NET and ECHO",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(with(kNetmail, "ECHO"));
       },
       "You cannot specify EchoMessage and Netmail together!"},
      {"no CONFIG.RA", [](VipTree& b, fixtures::RunRequest&) { remove(b, "ra/CONFIG.RA"); },
       "Error opening {root}ra\\CONFIG.RA: check RA (Kelto only reads CONFIG.RA)"},
      {"no log named",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeRaConfig({"C:\\RA", ""});
       },
       "No RA log file defined"},
      {"no log", [](VipTree& b, fixtures::RunRequest&) { remove(b, "ra/RA.LOG"); },
       "Error reading RA logfile"},
      {"no call in the log",
       [](VipTree& b, fixtures::RunRequest&) { b.tree().writeRaLog({kSeparatorLine}); },
       "No call found in C:\\RA\\RA.LOG"},
      {"COPYCOLUMN",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(with(kHudson, "COPYCOLUMN=x"));
       },
       "COPYCOLUMN must be the column number of the caller's name (COPYCOLUMN=x)"},
      {"NOTIFY too long",
       [](VipTree& b, fixtures::RunRequest&) {
         // "NOTIFY=" and 250 characters make a line of 257, two over the limit of 255.
         b.tree().writeProgramConfig(with(kHudson, "NOTIFY=" + std::string(250, 'x')));
       },
       "NOTIFY is longer than a KELTO.CFG line may be (255 characters): a command cut short would "
       "run something else"},
      {"NOTIFYWAIT",
       [](VipTree& b, fixtures::RunRequest&) {
         // Zero is the value just below the permitted range of 1 to 3600.
         b.tree().writeProgramConfig(with(kHudson, "NOTIFYWAIT=0"));
       },
       "NOTIFYWAIT must be the seconds the NOTIFY command may take, 1 to 3600 (NOTIFYWAIT=0)"},
      {"no origin address",
       [](VipTree& b, fixtures::RunRequest&) {
         // kHudson has no FROMNODE line, which is why the address in the message is 0:0/0.
         b.tree().writeProgramConfig(with(kHudson, "ECHO"));
       },
       "FROMNODE must give this system's address (FROMNODE=zone:net/node) for echomail: the report "
       "would come from 0:0/0"},
      {"kept",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\NOSUCH"});
       },
       "Report kept: the JAM area does not exist (C:\\JAM\\NOSUCH.JHR), host path "
       "{root}JAM/NOSUCH.JHR; 1 report waiting"},
      {"kept and still not posted",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\NOSUCH"});
         // This first run leaves one kept report behind. The run under test finds it, still has no
         // area to post it in, and the count stays at 1.
         b.run();
       },
       "Kept reports not posted: the JAM area does not exist (C:\\JAM\\NOSUCH.JHR), host path "
       "{root}JAM/NOSUCH.JHR; 1 report waiting"},
      {"no VIP.CTL", [](VipTree& b, fixtures::RunRequest&) { remove(b, "ra/VIP.CTL"); },
       "Unable to open {root}ra\\VIP.CTL"},
      {"BOARD",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(
             {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=1", "MSGBASE=C:\\MSGBASE\\"});
       },
       "BOARD must be three digits from 001 to 200 for a Hudson base (BOARD=1)"},
      {"BASETYPE",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"});
       },
       "BASETYPE must be H for a Hudson base or J for a JAM area (BASETYPE=)"},
      {"MAILPATH",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(
             {"SYSOP=Sam Sysop", "NET", "FROMNODE=2:280/5", "TONODE=2:280/5"});
       },
       "MAILPATH must name the netmail directory (MAILPATH=)"},
      {"SYSOP",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(
             {"SYSOP=", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"});
       },
       "SYSOP (or MSGTO) must name the report's addressee (SYSOP=)"},
      {"MSGBASE too long",
       [](VipTree& b, fixtures::RunRequest&) {
         // The path is 3 + 240 + 1 = 244 characters long, over the limit of 237.
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                      "MSGBASE=C:\\" + std::string(240, 'X') + "\\"});
       },
       "MSGBASE is longer than 237 characters: a longer path would name some other place"},
      {"FROMNODE",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(with(kHudson, "FROMNODE=2:280/x"));
       },
       "FROMNODE is not a valid address (zone:net/node.point, each part 0 to 65535): 2:280/x"},
      {"no template", [](VipTree& b, fixtures::RunRequest&) { remove(b, "kelto/KELTO.MSG"); },
       "Unable to open msg text file: {prog}KELTO.MSG"},
      {"template address",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().write("kelto/KELTO.MSG", fixtures::crlfLines({"%O2:280/x", "Hello @S,"}));
       },
       "The template's %O line is not a valid address (zone:net/node.point, each part 0 to 65535): "
       "2:280/x"},
      {"no JAM area",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\NOSUCH"});
       },
       "Unable to open msg base: JC:\\JAM\\NOSUCH"},
      {"netmail directory full",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(kNetmail);
         b.tree().write("NETMAIL/32000.MSG", std::string(190, '\0'));
         b.tree().write("NETMAIL/31999.MSG", std::string(190, '\0'));
       },
       "Error saving message"},
      {"a check of /T",
       [](VipTree& b, fixtures::RunRequest& r) {
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\NOSUCH"});
         r.args = {"/T"};
       },
       "Check message base JC:\\JAM\\NOSUCH: the JAM area does not exist (C:\\JAM\\NOSUCH.JHR), "
       "host "
       "path {root}JAM/NOSUCH.JHR"},
      {"LANG alone", [](VipTree&, fixtures::RunRequest& r) { r.args = {"LANG"}; },
       "No Language Textfile Name Given..."},
      {"LANG of no file",
       [](VipTree&, fixtures::RunRequest& r) {
         r.args = {"LANG", "NOSUCH.TXT"};
       },
       "Specifed text file: NOSUCH.TXT Not Found"},
      // The run ends with exit code 0.
      {"not a VIP",
       [](VipTree& b, fixtures::RunRequest&) { b.tree().write("ra/VIP.CTL", "Someone Else\r\n"); },
       "Not a VIP Caller"},
      {"incomplete",
       [](VipTree& b, fixtures::RunRequest&) {
         // Where the other logs have the caller's name, this one has only "2400".
         b.tree().writeRaLog({kSeparatorLine, "> 13:38:48  2400 on-line at 2400",
                              "! 13:39:00  Lost carrier", "+ 13:39:01  off-line"});
       },
       "Incomplete Connection, no message posted"},
      {"blam",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeRaLog(
             {"", kSeparatorLine, "> 13:38:48  John Doe on-line at 2400 Lost carrier"});
       },
       "BLAM!!... never even got started..."},
      {"reported before", [](VipTree& b, fixtures::RunRequest&) { b.run(); },
       "Call already reported"},
      // The run goes on.
      {"a line of no meaning",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(with(kHudson, "SYSPO=Sam"));
       },
       "KELTO.CFG line 5 ignored: SYSPO=Sam"},
      {"a switch of no meaning", [](VipTree&, fixtures::RunRequest& r) { r.args = {"/X"}; },
       "Unknown switch ignored: /X"},
      {"no user index", [](VipTree& b, fixtures::RunRequest&) { remove(b, "ra/USERSIDX.BBS"); },
       "Error opening User Index - No Validation"},
      {"not a user",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().write("ra/USERSIDX.BBS",
                        fixtures::buildUserIndex({fixtures::userRecord("Someone Else")}));
       },
       "John Doe  NOT IN USER FILE!"},
      {"lost carrier",
       [](VipTree& b, fixtures::RunRequest&) {
         // The carrier is lost before the off-line line. The "authorized hangup" case differs from
         // this one by its NODROP setting and by a log line containing that text just before the
         // loss.
         b.tree().writeRaLog({kSeparatorLine, "> 13:38:48  John Doe on-line at 2400 baud",
                              ": 13:39:10  Download: FILE1.ZIP", "! 13:44:00  Lost carrier",
                              "+ 13:45:00  John Doe off-line"});
       },
       "User dropped carrier...."},
      {"authorized hangup",
       [](VipTree& b, fixtures::RunRequest&) {
         b.tree().writeProgramConfig(with(kHudson, "NODROP=hung up (F10)"));
         b.tree().writeRaLog({kSeparatorLine, "> 13:38:48  John Doe on-line at 2400 baud",
                              ": 13:39:10  Download: FILE1.ZIP", "+ 13:44:00  Sysop hung up (F10)",
                              "! 13:44:01  Lost carrier", "+ 13:45:00  John Doe off-line"});
       },
       "Authorized hangup : hung up (F10)"},
      {"no LANG.VIP", [](VipTree&, fixtures::RunRequest&) {},
       "ERROR! Could not find {prog}LANG.VIP"},
      {"semaphore",
       [](VipTree& b, fixtures::RunRequest&) {
         // A directory stands where the semaphore file should be, so it cannot be opened for
         // writing, even when the tests run as root, whom file permissions would not stop.
         b.tree().writeProgramConfig(with(kNetmail, "SEMAPHORE=C:\\BINK\\RESCAN.NOW"));
         b.tree().makeDirectory("NETMAIL");
         b.tree().makeDirectory("BINK/RESCAN.NOW");
       },
       "Error Updating Semaphore: C:\\BINK\\RESCAN.NOW"},
      {"NOTIFY fails",
       [](VipTree& b, fixtures::RunRequest&) {
         // Both the exit status and what the command wrote to standard error have to turn up in
         // the shown line.
         b.tree().writeProgramConfig(with(kHudson, "NOTIFY=echo no mail here >&2; exit 3"));
       },
       "NOTIFY command failed (exit status 3: no mail here)"},
      {"reported.dat",
       [](VipTree& b, fixtures::RunRequest&) { b.tree().makeDirectory("kelto/reported.dat"); },
       "Unable to record the reported call"},
      {"reported.dat damaged",
       [](VipTree& b, fixtures::RunRequest&) { b.tree().write("kelto/reported.dat", "torn"); },
       "reported.dat is damaged (not a whole number of records): moved aside as "
       "reported.dat.damaged; a new one is started"},
      {"a damaged kept report",
       [](VipTree& b, fixtures::RunRequest&) { b.tree().write("kelto/kept-00000001.rpt", "torn"); },
       "Kept report kept-00000001.rpt is damaged: set aside as kept-00000001.bad"},
      {"kept reports posted",
       [](VipTree& b, fixtures::RunRequest&) {
         // The order is what makes this work: the first run has to find no area, so that it keeps
         // its report, and only then is the area created for the run under test to post into.
         b.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\LATER"});
         b.run();
         b.tree().makeDirectory("JAM");
         ASSERT_TRUE(
             fixtures::writeJamArea(b.tree().root() + "JAM/LATER", fixtures::buildJamArea({})));
       },
       "Posted 1 kept report"},
      // The run stops.
      {"CONFIG.RA too short",
       [](VipTree& b, fixtures::RunRequest&) { b.tree().write("ra/CONFIG.RA", "x"); },
       "Runtime error 100 at reading CONFIG.RA: {root}ra/CONFIG.RA"},
      {"no program directory",
       [](VipTree& b, fixtures::RunRequest& r) {
         // The directory is never created. The expected line spells it out from {root}, because
         // {prog} stands for the tree's usual program directory and not for the one set here.
         r.env["KELTO_HOME"] = b.tree().root() + "nowhere/";
       },
       "The program directory {root}nowhere/ cannot be written: set KELTO_HOME to a directory the "
       "BBS's user can write"},
  };

  // The page is read once for all cases. `provoked` runs parallel to `tags` by index and is
  // checked after the loop for entries that no case reached.
  const std::vector<Tag> tags = sectionTags(pageLines("kelto.1"), "DIAGNOSTICS");
  std::vector<bool> provoked(tags.size(), false);
  for (const Provoked& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each case, so that reports kept or recorded by one do not show up in the
    // next.
    VipTree bbs;
    fixtures::RunRequest request;
    c.setUp(bbs, request);
    const fixtures::RunOutcome outcome = bbs.run(request);
    std::string line = c.line;
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"{root}", bbs.tree().root()},
          {"{prog}", bbs.programDir()}}) {
      // Replaces until no placeholder is left, so a value must not contain its own placeholder or
      // the loop would not end.
      for (size_t at; (at = line.find(name)) != std::string::npos;)
        line.replace(at, name.size(), value);
    }
    const std::vector<std::string> shown = shownLines(outcome.screen);
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end())
        << "not shown: " << line << "\n"
        << outcome.screen;

    // The page has the line, where it says how the run ends. Where two
    // entries fit ("Unable to open <path>", "Unable to open msg base: <area>"),
    // the line is the one with more of its words written out.
    size_t best = tags.size();
    size_t bestWords = 0;
    size_t ties = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
      // regex_match needs the pattern to fit the whole line, not just a part. Tags of unclassified
      // subsections are left out, or a loosely written one could claim the line.
      if (subsectionCode(tags[i].subsection) == -3 || !std::regex_match(line, tags[i].pattern))
        continue;
      // For "Unable to open msg base: JC:\JAM\NOSUCH" the entry "Unable to open " has 15 written
      // characters and "Unable to open msg base: " has 25, so the second wins and the tie count
      // starts again. An entry made only of placeholders has 0 and can never win.
      if (tags[i].literal > bestWords) {
        best = i;
        bestWords = tags[i].literal;
        ties = 0;
      } else if (tags[i].literal == bestWords) {
        ++ties;
      }
    }
    if (best == tags.size()) {
      // Not fatal, so the remaining cases are still tried; the `continue` keeps `best` from
      // indexing past the end.
      ADD_FAILURE() << "kelto(1) DIAGNOSTICS does not list: " << line;
      continue;
    }
    EXPECT_EQ(ties, 0u) << "kelto(1) DIAGNOSTICS lists this line more than once: " << line;
    provoked[best] = true;
    const int code = subsectionCode(tags[best].subsection);
    // Code -1 gets no check of the exit code: the run goes on after such a line, so the line does
    // not settle how it ends.
    if (code >= 0) {
      EXPECT_EQ(outcome.exitCode, code) << tags[best].text;
    } else if (code == -2) {
      std::smatch number;
      // A named string, because the match refers into it and it has to outlive `number`.
      const std::string all = outcome.screen;
      // Unlike the checks above, this one ends the whole test when it fails, as number[1] could
      // not be read. For "Runtime error 100 at ..." the exit code has to be 100.
      ASSERT_TRUE(std::regex_search(all, number, std::regex("Runtime error ([0-9]+) at "))) << all;
      EXPECT_EQ(outcome.exitCode, std::stoi(number[1])) << tags[best].text;
    }
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    // The reverse check: an entry added to the page without a case here fails, and so does one
    // that always loses its lines to a longer entry.
    if (subsectionCode(tags[i].subsection) == -3) continue;
    EXPECT_TRUE(provoked[i]) << "kelto(1) lists a line no case here shows: " << tags[i].text;
  }
}

}  // namespace
}  // namespace kelto::testing

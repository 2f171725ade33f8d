// The report template and the texts that go into a report: every line end an
// editor writes, one file whatever the case of its name, and no code that
// would cut the report short or reach the activity log as it was typed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/user_index.h"

namespace kelto::testing {
namespace {

using namespace std::string_literals;

const std::string kBullet = "\xFE";

// The text of the one netmail message in `dir` (after its 190-byte header),
// up to the NUL that ends it.
std::string netmailText(const RunTree& bbs, const std::string& dir) {
  const std::vector<std::string> names = RunTree::entries(bbs.tree().root() + dir);
  EXPECT_EQ(names.size(), 1u);
  if (names.size() != 1) return {};
  const std::string bytes = bbs.tree().read(dir + "/" + names[0]);
  const std::string text = bytes.size() > 190 ? bytes.substr(190) : std::string();
  return text.substr(0, text.find('\0'));
}

TEST(Template, EveryLineEndEndsALine) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"Unix line ends", "Hello @S,\nCaller @N\n"},
      {"DOS line ends", "Hello @S,\r\nCaller @N\r\n"},
      {"old Mac line ends", "Hello @S,\rCaller @N\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VipTree bbs;
    bbs.tree().write("kelto/KELTO.MSG", c.bytes);
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_NE(bbs.hudsonText().find("\rHello Sam Sysop,\rCaller John Doe\r   * Downloaded"),
              std::string::npos)
        << bbs.hudsonText();
  }
}

TEST(Template, NamesThatDifferOnlyInCaseAreOneFileAndTheExactCaseWinsOnLinux) {
  VipTree bbs;
  bbs.tree().write("kelto/KELTO.MSG", "From the exact name\r\n");
  bbs.tree().write("kelto/kelto.msg", "From the other name\r\n");
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_EQ(bbs.hudsonMessages(), 1u);
  EXPECT_NE(bbs.hudsonText().find("From the exact name"), std::string::npos);
  EXPECT_EQ(bbs.hudsonText().find("From the other name"), std::string::npos);
  size_t saved = 0;
  for (const std::string& line : linesOf(outcome.screen))
    saved += line.find(" Saved...") != std::string::npos;
  EXPECT_EQ(saved, 1u);
}

// A template whose %T line leaves the report without an addressee: the
// report would reach nobody (and a JAM base would take it for an empty
// index slot), so it is not saved.
TEST(Template, AnEmptyAddresseeIsNotSaved) {
  VipTree bbs;
  bbs.tree().write("kelto/KELTO.MSG", "%T  \r\nHi\r\n");
  const fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 1) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "!  Error saving message")) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen,
                      "!  Reason: the report has no addressee: set SYSOP or MSGTO, or mend the "
                      "template's %T line"))
      << outcome.screen;
  EXPECT_EQ(bbs.hudsonMessages(), 0u);
}

// A report longer than its store holds whole is refused before anything is
// written, with its size, the store's limit and what to shorten; /T fails
// with the same words.
TEST(Template, AReportThatDoesNotFitItsStoreIsRefusedWhole) {
  VipTree bbs;
  std::string text;
  while (text.size() < 20 * 1024) text += std::string(78, 'x') + "\r\n";
  bbs.tree().write("kelto/KELTO.MSG", text);
  const std::string before = bbs.tree().read("MSGBASE/msghdr.bbs") +
                             bbs.tree().read("MSGBASE/msgtxt.bbs");
  const std::string words =
      " bytes long, and a message of this base holds at most 16320: "
      "shorten the report template (or take a JAM area, which holds any "
      "length)";

  const fixtures::RunOutcome checked = bbs.run({.args = {"/T"}});
  EXPECT_EQ(checked.exitCode, 1) << checked.screen;
  const std::string templateBytes = std::to_string(text.size() - text.size() / 80);
  EXPECT_NE(checked.screen.find(": the report is " + templateBytes + words), std::string::npos)
      << checked.screen;

  const fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 1) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "!  Error saving message")) << outcome.screen;
  const size_t at = outcome.screen.find("!  Reason: the report is ");
  ASSERT_NE(at, std::string::npos) << outcome.screen;
  EXPECT_NE(outcome.screen.find(words, at), std::string::npos) << outcome.screen;
  EXPECT_EQ(outcome.screen.find(" Saved..."), std::string::npos) << outcome.screen;
  EXPECT_EQ(bbs.tree().read("MSGBASE/msghdr.bbs") + bbs.tree().read("MSGBASE/msgtxt.bbs"), before);
}

// A NUL ends a netmail text: the template's and the language file's are
// blanks, and the report keeps its activity lines and its PID line.
TEST(Template, NulBytesNeverCutANetmailReportShort) {
  struct Case {
    const char* what;
    std::string templateBytes;
    std::string languageSource;  // empty: the default texts
    std::string expected;        // the text from the MSGID line's end on
  };
  const Case cases[] = {
      {"NUL in the template", "Before\0after\r\nNext line\r\n"s, "",
       "Before after\rNext line\r   * Downloaded File(s):"},
      // Each NUL a blank: legible, and nothing lost.
      {"a template saved as UTF-16", "H\0i\0\r\0\n\0"s, "", "H i\r\r\r   * Downloaded File(s):"},
      {"NUL in a compiled language text", "Hi\r\n",
       fixtures::crlfLines({"; texts", "Dropped", "Up", "Down\0loads"s}),
       "Hi\r   Down loads" + std::string(35, ' ') + " (1)\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VipTree bbs;
    bbs.tree().writeProgramConfig(
        {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NETMAIL\\", "FROMNODE=2:280/1", "TONODE=2:280/2"});
    bbs.tree().makeDirectory("NETMAIL");
    bbs.tree().write("kelto/KELTO.MSG", c.templateBytes);
    if (!c.languageSource.empty()) {
      bbs.tree().write("LANGUAGE.TXT", c.languageSource);
      ASSERT_EQ(bbs.run({.args = {"LANG", "LANGUAGE.TXT"}}).exitCode, 0);
    }
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    const std::string text = netmailText(bbs, "NETMAIL");
    const size_t msgid = text.find("\x01MSGID: ");
    ASSERT_NE(msgid, std::string::npos) << text;
    const size_t body = text.find('\r', msgid) + 1;
    EXPECT_EQ(text.substr(body, c.expected.size()), c.expected);
    EXPECT_EQ(text.substr(text.size() - 17), "\x01PID: Kelto 1.03\r");
  }
}

TEST(Template, ControlCharactersOfACallersNameNeverReachTheLog) {
  VipTree bbs;
  const std::string name =
      "John\x1b[2J\x07"
      "Doe";
  bbs.tree().write("ra/VIP.CTL", fixtures::crlfLines({name}));
  bbs.tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex({fixtures::userRecord(name)}));
  bbs.writeCall("13:38:48", name);
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  const std::string log = bbs.tree().activityLog();
  EXPECT_NE(log.find(" : VIP Caller: John [2J Doe \r\n"), std::string::npos) << log;
  for (char c : log) {
    if (c != '\r' && c != '\n') {
      EXPECT_GE(static_cast<unsigned char>(c), 32u);
    }
  }
  // The report's text gets blanks in their place as well.
  EXPECT_NE(bbs.hudsonText().find("John [2J Doe has called."), std::string::npos);
}

}  // namespace
}  // namespace kelto::testing

// KELTO LANG <file> and KELTO DUMP through the executable.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "report/language_file.h"

namespace kelto::testing {
namespace {

// Compiles text sources into the language file in the program directory, dumps it again and
// compares the results record by record. A language file is 15 records of 46 bytes, each a length
// byte and up to 45 characters; record 0 is a header that a compile leaves alone, and source lines
// fill records 1 to 14. The tests cover the round trip, several nodes compiling at once, odd or
// missing sources, a write that fails halfway and a file that came with an upper-case DOS name.
std::vector<std::string> withNotice(std::vector<std::string> lines) {
  lines.push_back("");
  lines.insert(lines.end(), kContactNotice.begin(), kContactNotice.end());
  return lines;
}

// The texts of a language file's records.
std::vector<std::string> recordTexts(const std::string& bytes) {
  std::vector<std::string> texts;
  // Only whole records are read; a cut one at the end is left out, which is why callers check the
  // size or the count first.
  for (size_t at = 0; at + kLanguageRecordSize <= bytes.size(); at += kLanguageRecordSize) {
    // Without the cast a length byte above 127 could be negative where char is signed, and would
    // turn into a huge count.
    texts.push_back(bytes.substr(at + 1, static_cast<uint8_t>(bytes[at])));
  }
  return texts;
}

std::string unpadded(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(LangFile, CompileThenDumpRoundTripsTheTextsOnLinux) {
  RunTree bbs;
  std::vector<std::string> source = {"; my wording"};
  for (int k = 1; k <= 14; ++k) source.push_back("  Text number " + std::to_string(k) + "  ");
  bbs.tree().write("mine.txt", fixtures::crlfLines(source));

  fixtures::RunOutcome compiled = bbs.run({.args = {"LANG", "mine.txt", "/P"}});
  ASSERT_EQ(compiled.exitCode, 0) << compiled.screen << compiled.errors;
  EXPECT_EQ(linesOf(compiled.screen),
            withNotice({"\xFE  Compiling mine.txt", "\xFE  Language File Compiled"}));
  // Made by the program: the name is in lower case, and no work file is left.
  EXPECT_EQ(RunTree::entries(bbs.tree().programDir()),
            (std::vector<std::string>{"KELTO.CFG", "KELTO.MSG", "kelto", "lang.vip"}));
  const std::vector<std::string> texts = recordTexts(bbs.tree().read("kelto/lang.vip"));
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts[0], defaultLanguageTexts()[0].str());
  EXPECT_EQ(texts[1], "Text number 1");
  EXPECT_EQ(texts[14], "Text number 14");

  fixtures::RunOutcome dumped = bbs.run({.args = {"dump"}});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.screen << dumped.errors;
  EXPECT_EQ(linesOf(dumped.screen), withNotice({"Created Language Dump: VIPLANG.DMP"}));
  std::vector<std::string> expected = texts;
  expected[0] = ";" + expected[0];  // the header as a comment: LANG takes the dump back
  EXPECT_EQ(bbs.tree().read("viplang.dmp"), fixtures::crlfLines(expected));
  EXPECT_EQ(bbs.tree().activityLog(), "");
}

TEST(LangFile, NodesCompilingAtOnceLeaveOneWholeFileOfOneSourceOnLinux) {
  // No LANG.VIP yet: every node makes the defaults first, then writes its
  // texts. One file stands at the end, whole, with the texts of one source.
  RunTree bbs;
  for (char node : {'a', 'b'}) {
    std::vector<std::string> source;
    for (int k = 1; k <= 14; ++k) source.push_back(std::string(1, node) + std::to_string(k));
    bbs.tree().write(std::string(1, node) + ".txt", fixtures::crlfLines(source));
  }
  constexpr int kNodes = 8;
  std::vector<fixtures::RunOutcome> outcomes(kNodes);
  std::vector<std::thread> nodes;
  for (int i = 0; i < kNodes; ++i) {
    nodes.emplace_back([&, i] {
      outcomes[i] = bbs.run({.args = {"LANG", i % 2 ? "a.txt" : "b.txt"}});
    });
  }
  for (std::thread& node : nodes) node.join();
  for (const fixtures::RunOutcome& outcome : outcomes) {
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
    EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Language File Compiled")) << outcome.screen;
  }
  EXPECT_EQ(RunTree::entries(bbs.tree().programDir()),
            (std::vector<std::string>{"KELTO.CFG", "KELTO.MSG", "kelto", "lang.vip"}));
  const std::string bytes = bbs.tree().read("kelto/lang.vip");
  ASSERT_EQ(bytes.size(), kLanguageFileSize);
  const std::vector<std::string> texts = recordTexts(bytes);
  EXPECT_EQ(texts[0], defaultLanguageTexts()[0].str());
  const char node = texts[1].empty() ? '?' : texts[1][0];
  for (int k = 1; k <= 14; ++k) EXPECT_EQ(texts[k], std::string(1, node) + std::to_string(k));
}

TEST(LangFile, BinaryAndHugeSourcesCompileLineByLine) {
  // Control characters (a NUL above all) become blanks, a Ctrl-Z ends the
  // text, and a line of a megabyte is cut to its first 45 characters.
  RunTree bbs;
  const std::string huge(1 << 20, 'h');
  using namespace std::string_literals;
  bbs.tree().write("odd.bin", ";\xff\x00\r\n"s + huge + "\r\n" + "a\x00b\x01\tc \x07\r"s +
                                  "\xfe\xcd\n" + "last\x1a" + "after the end\r\n");
  fixtures::RunOutcome outcome = bbs.run({.args = {"LANG", "odd.bin"}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
  EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Language File Compiled"));
  const std::vector<std::string> texts = recordTexts(bbs.tree().read("kelto/lang.vip"));
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts[1], huge.substr(0, 45));
  EXPECT_EQ(texts[2], "a   c");
  EXPECT_EQ(texts[3], "\xfe\xcd");
  EXPECT_EQ(texts[4], "last");
  for (int k = 5; k <= 14; ++k) EXPECT_EQ(texts[k], "") << k;
}

TEST(LangFile, SampleSourceCompilesIntoTheDefaultWording) {
  RunTree bbs;
  const std::string sample = std::string(KELTO_SOURCE_DIR) + "/samples/LANGUAGE.TXT";
  fixtures::RunOutcome outcome = bbs.run({.args = {"LANG", sample}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
  std::vector<std::string> expected;
  // The defaults may carry blanks at their ends, which a compile trims, so they are trimmed here
  // before the comparison.
  for (const ShortText& text : defaultLanguageTexts()) expected.push_back(unpadded(text.str()));
  expected[0] = defaultLanguageTexts()[0].str();  // the header is never compiled
  EXPECT_EQ(recordTexts(bbs.tree().read("kelto/lang.vip")), expected);
}

TEST(LangFile, MissingSourceStopsAtOnceAfterCreatingTheDefaults) {
  RunTree bbs;
  fixtures::RunOutcome outcome = bbs.run({.args = {"LANG", "nope.txt"}});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(linesOf(outcome.screen),
            std::vector<std::string>{"!  Specifed text file: nope.txt Not Found"});
  const std::string bytes = bbs.tree().read("kelto/lang.vip");
  EXPECT_EQ(bytes.size(), 690u);
  EXPECT_EQ(recordTexts(bytes)[1], defaultLanguageTexts()[1].str());
  EXPECT_EQ(bbs.tree().activityLog(), "");
}

TEST(LangFile, DumpWithoutALanguageFileIsARunTimeStopThatCreatesNothingOnLinux) {
  RunTree bbs;
  fixtures::RunOutcome outcome = bbs.run({.args = {"DUMP"}});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(linesOf(outcome.screen),
            std::vector<std::string>{"Runtime error 2 at language file open: " + bbs.programDir() +
                                     "LANG.VIP"});
  EXPECT_FALSE(bbs.tree().exists("kelto/lang.vip"));
  EXPECT_FALSE(bbs.tree().exists("viplang.dmp"));
}

TEST(LangFile, FullDiskDuringACompileLeavesTheOldFileWholeOnLinux) {
  // The program runs with a file size limit of 512 bytes, below the 690 of a
  // language file: every write past it fails as on a full disk. It is
  // started through a script, so the program directory is KELTO_HOME.
  RunTree bbs;
  const std::string script = bbs.tree().programPath();
  ASSERT_EQ(::unlink(script.c_str()), 0);  // a link to the build's program
  bbs.tree().write("kelto/kelto", "#!/bin/sh\ntrap '' XFSZ\nulimit -f 1\nexec '" +
                                      std::string(KELTO_EXE) + "' \"$@\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  std::string old;
  for (int k = 0; k < 15; ++k) {
    std::string record(kLanguageRecordSize, '\0');
    record[0] = 3;
    record.replace(1, 3, "old");
    old += record;
  }
  bbs.tree().write("kelto/lang.vip", old);
  bbs.tree().write("new.txt", fixtures::crlfLines({"new text"}));
  const std::vector<std::string> before = RunTree::entries(bbs.tree().programDir());

  fixtures::RunOutcome outcome =
      bbs.run({.args = {"LANG", "new.txt"}, .env = {{"KELTO_HOME", bbs.tree().programDir()}}});
  EXPECT_EQ(outcome.exitCode, 101) << outcome.screen << outcome.errors;
  EXPECT_EQ(linesOf(outcome.screen).back(),
            "Runtime error 101 at language file write: " + bbs.programDir() + "lang.vip");
  EXPECT_EQ(bbs.tree().read("kelto/lang.vip"), old);
  EXPECT_EQ(RunTree::entries(bbs.tree().programDir()), before);
}

TEST(LangFile, LanguageFileFromADosSystemIsUsedUnderItsOwnNameOnLinux) {
  RunTree bbs;
  std::string bytes;
  for (int k = 0; k < 15; ++k) {
    const std::string text = "dos " + std::to_string(k);
    std::string record(kLanguageRecordSize, '\0');
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    bytes += record;
  }
  bbs.tree().write("kelto/LANG.VIP", bytes);
  bbs.tree().write("NEW.TXT", "replaced\r\n");

  ASSERT_EQ(bbs.run({.args = {"LANG", "NEW.TXT"}}).exitCode, 0);
  ASSERT_EQ(bbs.run({.args = {"DUMP"}}).exitCode, 0);
  EXPECT_EQ(RunTree::entries(bbs.tree().programDir()),
            (std::vector<std::string>{"KELTO.CFG", "KELTO.MSG", "LANG.VIP", "kelto"}));
  std::vector<std::string> expected = {";dos 0", "replaced"};
  expected.resize(15);
  EXPECT_EQ(bbs.tree().read("viplang.dmp"), fixtures::crlfLines(expected));
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

// The report in the words of the sample LANGUAGE.TXT, or of a dump of the
// default file compiled back as it stands, is the built-in default's to the
// byte: the composer sets the padding that puts the counts in one column.
TEST(LangFile, SampleAndDumpCompileToTheDefaultReport) {
  auto reportWith = [](const std::vector<std::vector<std::string>>& commands) {
    VipTree bbs;
    bbs.tree().writeRaLog({kSeparatorLine, "> 13:38:48  John Doe on-line at 2400 baud",
                           ": 13:39:10  Download: FILE1.ZIP", ": 13:40:00  Upload: MINE.ZIP",
                           ": 13:41:00  Message posted in Local", "+ 13:45:00  John Doe off-line"});
    // LANG of comments alone makes the default file and changes nothing.
    bbs.tree().write("kelto/NONE.TXT", "; nothing\r\n");
    for (const std::vector<std::string>& args : commands) {
      const fixtures::RunOutcome done = bbs.run({.args = args, .workingDir = bbs.programDir()});
      EXPECT_EQ(done.exitCode, 0) << done.screen;
    }
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Message #1 Saved...")) << outcome.screen;
    const std::string text = bbs.hudsonText();
    return text.substr(std::min(text.size(), text.find('\r') + 1));  // after the MSGID line
  };
  const std::string sample = std::string(KELTO_SOURCE_DIR) + "/samples/LANGUAGE.TXT";
  const std::string byDefault = reportWith({});
  EXPECT_NE(byDefault.find(
                "   " + (std::string("* Caller OffLine at") + std::string(45, ' ')).substr(0, 45) +
                ": 13:45:00\r"),
            std::string::npos)
      << byDefault;
  EXPECT_EQ(reportWith({{"LANG", sample}}), byDefault);
  EXPECT_EQ(reportWith({{"LANG", "NONE.TXT"}, {"DUMP"}, {"LANG", "VIPLANG.DMP"}}), byDefault);
}

}  // namespace
}  // namespace kelto::testing

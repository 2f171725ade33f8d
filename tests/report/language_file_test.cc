/*
 * Tests the language file byte by byte as it is created, loaded, compiled from a text source and
 * dumped back to text. The file is a run of 46-byte records: a header, fourteen texts and possibly
 * more behind them. Small helpers build such bytes without the code under test, so the stored
 * format is checked against a second description of it. The fixture runs inside a work directory
 * beside the program directory, so relative source and dump names land in the one and LANG.VIP in
 * the other. Set-up through ScratchDir goes past the file layer of TestPlatform, where faults are
 * injected and calls are counted.
 */
#include "report/language_file.h"

#include <climits>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/files_wrapper.h"
#include "platform/testing/test_platform.h"
#include "support/recording_log.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// The same byte as the \xFE written out in some expected lines below; the cast is needed because
// 254 does not fit a signed char.
const std::string kBulletText(1, static_cast<char>(254));

// A record as stored: length byte, text, zeros up to 46 bytes. The length
// byte is taken as given, so a test can store a wrong one.
std::string rawRecord(uint8_t length, std::string_view text) {
  std::string bytes(kLanguageRecordSize, '\0');
  bytes[0] = static_cast<char>(length);
  // Overwrites as many bytes as it inserts, which keeps the record at 46 bytes only while the text
  // has at most 45 characters. A longer text would lengthen the record and shift those behind it.
  bytes.replace(1, text.size(), text);
  return bytes;
}

// The length byte is the text's own size, so texts of more than 45 characters must be cut before
// they are passed in.
std::string fileOf(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& text : texts) {
    bytes += rawRecord(static_cast<uint8_t>(text.size()), text);
  }
  return bytes;
}

std::vector<std::string> defaultWordings() {
  std::vector<std::string> texts;
  for (const ShortText& text : defaultLanguageTexts()) texts.push_back(text.str());
  return texts;
}

// The texts of a file's whole records, by their length bytes.
std::vector<std::string> recordTexts(const std::string& bytes) {
  std::vector<std::string> texts;
  for (size_t at = 0; at + kLanguageRecordSize <= bytes.size(); at += kLanguageRecordSize) {
    // The cast comes first because char may be signed: a stored 200 would turn negative and then
    // into a huge count. The length is not cut to 45 here, so a wrong length byte would pull in
    // bytes of the next record.
    texts.push_back(bytes.substr(at + 1, static_cast<uint8_t>(bytes[at])));
  }
  return texts;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The current directory belongs to the whole process, so the constructor remembers the old one and
// the destructor goes back to it. The destructor's body runs before the members are destroyed, so
// the process has already left the scratch directory when dir goes away.
class LanguageFileTest : public ::testing::Test {
 protected:
  LanguageFileTest() {
    dir.makeDirectory("kelto");
    dir.makeDirectory("work");
    // The slash at the end matters, as file names are appended to this directory directly.
    environment.programDir = dir.file("kelto/");
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) startDir = here;
    EXPECT_EQ(::chdir(dir.file("work").c_str()), 0);
  }
  ~LanguageFileTest() override { EXPECT_EQ(::chdir(startDir.c_str()), 0); }

  std::string languageFile() const { return dir.read("kelto/lang.vip"); }
  void writeLanguageFile(std::string_view bytes) const { dir.write("kelto/lang.vip", bytes); }
  std::vector<std::string> screenTexts() const { return test.screen.texts(); }

  void compile(std::string_view source) {
    dir.write("work/source.txt", source);
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // compile still run.
    ASSERT_TRUE(compileLanguageFile(test.platform, log, environment, "source.txt").error.ok());
  }

  ScratchDir dir;
  TestPlatform test;
  RecordingLog log;
  RunEnvironment environment;
  std::string startDir;
};

TEST_F(LanguageFileTest, DefaultFileHoldsFifteenFullRecordsOf45Characters) {
  ASSERT_TRUE(createDefaultLanguageFile(test.platform, environment).ok());
  const std::string bytes = languageFile();
  // 15 records of 46 bytes, each a length byte and 45 characters.
  ASSERT_EQ(bytes.size(), 690u);
  for (size_t k = 0; k < kLanguageTextCount; ++k) {
    EXPECT_EQ(static_cast<uint8_t>(bytes[k * kLanguageRecordSize]), 45) << "record " << k;
  }
  const std::vector<std::string> texts = recordTexts(bytes);
  EXPECT_EQ(texts[0].rfind("KELTO Language File - ", 0), 0u);
  // The wording has 23 characters and 22 blanks fill it up to 45. The blanks count as text, which
  // is why the length bytes above are 45 and not 23.
  EXPECT_EQ(texts[1], "* User Dropped Carrier!" + std::string(22, ' '));
  EXPECT_EQ(texts[7], "* Door or External Util Ran:" + std::string(17, ' '));
  EXPECT_EQ(texts[13], "! Time Limit Exceeded, user booted off" + std::string(7, ' '));
  EXPECT_EQ(texts[14], "* Caller OffLine at" + std::string(26, ' '));
  EXPECT_EQ(bytes, fileOf(defaultWordings()));
  // Built under a work name and renamed: nothing else is left behind.
  EXPECT_EQ(dir.exists("kelto/lang.vip"), true);
  FindState state;
  ASSERT_TRUE(test.files.findFirst(dir.file("kelto/*.*"), 0x27, &state).ok());
  EXPECT_EQ(state.entries.size(), 1u);
}

// Finding a file already there counts as success. The existing name is in capitals, so the search
// has to ignore case; otherwise a second file in small letters would appear beside it.
TEST_F(LanguageFileTest, CreatingKeepsTheFileAnotherNodeMadeFirst) {
  const std::string theirs = fileOf(std::vector<std::string>(15, "their text"));
  dir.write("kelto/LANG.VIP", theirs);
  ASSERT_TRUE(createDefaultLanguageFile(test.platform, environment).ok());
  EXPECT_EQ(dir.read("kelto/LANG.VIP"), theirs);
  FindState state;
  ASSERT_TRUE(test.files.findFirst(dir.file("kelto/*.*"), 0x27, &state).ok());
  ASSERT_EQ(state.entries.size(), 1u);
  EXPECT_EQ(state.entries[0].name, "LANG.VIP");
}

TEST_F(LanguageFileTest, FailedCreateStopsWithItsCodeAndLeavesNoFile) {
  struct Case {
    FileOp op;
    uint16_t code;
  };
  // The three stages leave different things to tidy up: no work file yet, one with its content not
  // written, and a finished one that could not get its final name.
  const Case cases[] = {
      {FileOp::kCreateUnique, errc::kAccessDenied},
      {FileOp::kWrite, errc::kDiskFull},
      {FileOp::kRename, errc::kPathNotFound},
  };
  for (const Case& c : cases) {
    test.files.clearFaults();
    test.files.failAlways(c.op, "", c.code);
    EXPECT_EQ(createDefaultLanguageFile(test.platform, environment).code, c.code);
    test.files.clearFaults();
    FindState state;
    EXPECT_EQ(test.files.findFirst(dir.file("kelto/*.*"), 0x27, &state).code(), errc::kNoMoreFiles)
        << "op " << static_cast<int>(c.op);
  }
}

TEST_F(LanguageFileTest, LoadingWithoutAFileReportsLogsAndCreatesTheDefaults) {
  // Set beforehand so that the last line can show that the colours used for the error were put
  // back: it must appear in 3 again.
  test.screen.setAttribute(3);
  LanguageTable table;
  EXPECT_TRUE(loadLanguageFile(test.platform, log, environment, table).ok());

  const auto& lines = test.screen.lines();
  ASSERT_EQ(lines.size(), 3u);
  // Messages name the file in capitals, though the one created on disk is lang.vip, as
  // languageFile() reads it below.
  const std::string path = environment.programDir.str() + "LANG.VIP";
  EXPECT_EQ(lines[0].text, "!  ERROR! Could not find " + path);
  EXPECT_EQ(lines[0].attributes.front(), 12);
  EXPECT_EQ(lines[0].attributes.back(), 14);
  EXPECT_EQ(lines[1].text, "!  Creating Default ENGLISH version!");
  EXPECT_EQ(lines[1].attribute, 15);
  EXPECT_EQ(lines[2].text, kBulletText + "  Loading Language File...");
  EXPECT_EQ(lines[2].attribute, 3);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Language File not found, Created Default"});

  EXPECT_EQ(languageFile(), fileOf(defaultWordings()));
  for (size_t k = 0; k < kLanguageTextCount; ++k) {
    EXPECT_EQ(table.text(k), defaultLanguageTexts()[k]) << k;
  }
}

TEST_F(LanguageFileTest, LoadingUsesTheFirstFifteenRecordsAndCutsLongLengths) {
  std::vector<std::string> texts = {"Header"};
  // Record k holds "text k", so a text loaded into the wrong place shows at once. Together with
  // the header this makes 16 records, one more than the table takes.
  for (int k = 1; k <= 15; ++k) texts.push_back("text " + std::to_string(k));
  std::string bytes = fileOf(texts);
  // A length byte of 200 cannot be true in a 46-byte record. The loader has to cut it to 45, or
  // the text would run into record 4.
  bytes.replace(3 * kLanguageRecordSize, kLanguageRecordSize, rawRecord(200, std::string(45, 'x')));
  dir.write("kelto/LANG.VIP", bytes);  // a DOS-made name is found as it is

  LanguageTable table;
  // Old content must be replaced by the load, not kept or appended to.
  table.texts[5] = "left over";
  EXPECT_TRUE(loadLanguageFile(test.platform, log, environment, table).ok());
  EXPECT_EQ(screenTexts(), std::vector<std::string>{kBulletText + "  Loading Language File..."});
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(table.text(0), "Header");
  EXPECT_EQ(table.text(3), std::string(45, 'x'));
  EXPECT_EQ(table.text(5), "text 5");
  EXPECT_EQ(table.text(14), "text 14");
  EXPECT_EQ(table.text(15), "");  // no sixteenth entry
}

// Files over which another node's compile lands right after this run's first
// read of LANG.VIP.
class CompileAfterFirstRead : public FilesWrapper {
 public:
  CompileAfterFirstRead(Files& target, std::function<void()> otherNode)
      : FilesWrapper(target), otherNode_(std::move(otherNode)) {}
  Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) override {
    Result<uint32_t> got = FilesWrapper::read(handle, buffer, count);
    // The exchange empties the member before the stored function runs, so the other node's compile
    // happens once however many reads follow. It runs after the real read, so the buffer already
    // holds the old bytes.
    if (otherNode_) std::exchange(otherNode_, nullptr)();
    return got;
  }

 private:
  std::function<void()> otherNode_;
};

// A loader that fetched records one at a time would get record 0 from the old file and the rest
// from the new one. Expecting "old" throughout means that the texts must all come from the first
// read.
TEST_F(LanguageFileTest, CompileOnAnotherNodeDuringALoadGivesOldOrNewTextsNeverAMixture) {
  const std::vector<std::string> oldTexts(15, "old");
  std::vector<std::string> newTexts(15, "new");
  newTexts[0] = "old";  // a compile keeps the header
  writeLanguageFile(fileOf(oldTexts));
  const std::string path = dir.file("kelto/lang.vip");
  // A compile rewrites records 1..14 in place with one write.
  CompileAfterFirstRead files(test.files, [&] {
    const std::string records = fileOf(newTexts).substr(kLanguageRecordSize);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(file.is_open());
    file.seekp(kLanguageRecordSize);
    file.write(records.data(), static_cast<std::streamsize>(records.size()));
    file.close();
    EXPECT_FALSE(file.fail());
  });
  // Only the file layer is swapped for the wrapper; the other parts are those of the fixture.
  Platform platform{files, test.system, test.screen, test.keyboard};

  LanguageTable table;
  EXPECT_TRUE(loadLanguageFile(platform, log, environment, table).ok());
  for (size_t k = 0; k < kLanguageTextCount; ++k) EXPECT_EQ(table.text(k), "old") << k;
  // Shows that the other node's write really took place, without which the check above would prove
  // nothing.
  EXPECT_EQ(languageFile(), fileOf(newTexts));
}

TEST_F(LanguageFileTest, UnreadableFileStopsTheRunWithoutAPartialTable) {
  struct Case {
    const char* what;
    std::string bytes;
    FileOp failing;
    uint16_t fault;  // 0: no injected fault
    uint16_t code;
  };
  const std::string full = fileOf(std::vector<std::string>(15, "word"));
  // The first case has 14 * 46 + 20 = 664 bytes, so fourteen texts could be read and only the last
  // is cut short. Even then the table must stay empty.
  const Case cases[] = {
      {"14 records and a part", full.substr(0, 14 * kLanguageRecordSize + 20), FileOp::kRead, 0,
       errc::kReadPastEnd},
      {"empty file", "", FileOp::kRead, 0, errc::kReadPastEnd},
      {"open refused", full, FileOp::kOpen, errc::kAccessDenied, errc::kAccessDenied},
      {"read fails", full, FileOp::kRead, errc::kGeneralFailure, errc::kGeneralFailure},
  };
  for (const Case& c : cases) {
    writeLanguageFile(c.bytes);
    test.files.clearFaults();
    if (c.fault != 0) test.files.failAlways(c.failing, "lang.vip", c.fault);
    LanguageTable table;
    EXPECT_EQ(loadLanguageFile(test.platform, log, environment, table).code, c.code) << c.what;
    for (const ShortText& text : table.texts) EXPECT_EQ(text, "") << c.what;
  }
  // Every open but the refused one was closed again.
  EXPECT_EQ(test.files.calls(FileOp::kOpen, "lang.vip") - 1,
            test.files.calls(FileOp::kClose, "lang.vip"));
}

// Lines starting with a semicolon are comments only at the top of the source. The first other
// line, even an empty one, becomes text 1, and from there on such lines are texts as well. A
// compile sets all fourteen texts: missing lines give empty ones and surplus lines are dropped.
TEST_F(LanguageFileTest, CompilingCutsTrimsAndTakesLinesAsTheyCome) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> texts;  // expected texts 1..14
  };
  // 60 characters, of which the first 45 remain: the A and 44 dashes.
  const std::string sixty = "A" + std::string(58, '-') + "Z";
  // 50 characters. Cutting to 45 leaves 10 blanks and 35 letters, and trimming then leaves the 35.
  // Trimming first would have kept all 40.
  const std::string indented = std::string(10, ' ') + std::string(40, 'i');
  std::vector<std::string> numbered;
  for (int k = 1; k <= 16; ++k) numbered.push_back("text " + std::to_string(k));
  // Brings a list to the fourteen texts of a file, filling up with empty ones or dropping the
  // surplus.
  auto upTo = [](std::vector<std::string> texts) {
    texts.resize(14);
    return texts;
  };
  const Case cases[] = {
      {"comments, then 16 lines", crlf({"; comment", ";another", ""}) + crlf(numbered),
       upTo({"", "text 1", "text 2", "text 3", "text 4", "text 5", "text 6", "text 7", "text 8",
             "text 9", "text 10", "text 11", "text 12", "text 13"})},
      {"cut at 45 before trimming",
       crlf({";c", sixty, indented, "  \t padded \t ", "; kept as text", "\x01\x02 ctl \x1f"}),
       upTo({sixty.substr(0, 45), std::string(35, 'i'), "padded", "; kept as text", "ctl"})},
      // A NUL would end a netmail report in the middle of its activity lines.
      {"control characters inside become blanks",
       crlf({std::string("in\0side", 7),
             "a\x01"
             "b\tc"}),
       upTo({"in side", "a b c"})},
      {"short source, last line without end", "one\r\ntwo\r\n;three\r\nfour\r\nfive",
       upTo({"one", "two", ";three", "four", "five"})},
      {"bare LF and CR ends, Ctrl-Z ends the file",
       "a\nb\rc\r\n\x1a"
       "d\r\n",
       upTo({"a", "b", "c"})},
      {"comments then 14 lines exactly", crlf({";x"}) + crlf(upTo(numbered)), upTo(numbered)},
  };
  for (const Case& c : cases) {
    // Records 1 to 14 start with old texts, so one that the compile failed to overwrite or empty
    // would show. The header differs from the default one to prove that it is kept and not written
    // anew.
    std::vector<std::string> start = {"MY OWN HEADER"};
    for (int k = 1; k <= 14; ++k) start.push_back("old " + std::to_string(k));
    writeLanguageFile(fileOf(start));
    // Drops the lines of the round before, as the check below expects exactly two.
    test.screen.forget();
    compile(c.source);

    const std::string bytes = languageFile();
    ASSERT_EQ(bytes.size(), 690u) << c.what;
    EXPECT_EQ(bytes.substr(0, kLanguageRecordSize), rawRecord(13, "MY OWN HEADER")) << c.what;
    std::vector<std::string> expected = {"MY OWN HEADER"};
    expected.insert(expected.end(), c.texts.begin(), c.texts.end());
    EXPECT_EQ(bytes, fileOf(expected)) << c.what;  // zeros behind every text
    EXPECT_EQ(screenTexts(), (std::vector<std::string>{kBulletText + "  Compiling source.txt",
                                                       "\xFE  Language File Compiled"}))
        << c.what;
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(LanguageFileTest, CommentOnlySourceLeavesTheFileAsItWas) {
  const std::vector<std::string> sources = {"", crlf({"; only", ";comments"}), ";no line end"};
  std::vector<std::string> start = {"H"};
  for (int k = 1; k <= 14; ++k) start.push_back(std::to_string(k));
  std::string bytes = fileOf(start);
  // Byte 30 of record 1, far behind its one-character text. Compiled records have zeros there, so
  // rewriting the record would lose this byte even if the text came out the same.
  bytes[kLanguageRecordSize + 30] = 'j';  // junk behind a text stays as well
  for (const std::string& source : sources) {
    writeLanguageFile(bytes);
    test.screen.forget();
    compile(source);
    EXPECT_EQ(languageFile(), bytes);
    EXPECT_EQ(screenTexts().back(), "\xFE  Language File Compiled");
    EXPECT_EQ(test.files.calls(FileOp::kWrite, "lang.vip"), 0);
  }
}

// Unlike a load, a compile says nothing about the missing file: there are only its own two lines
// and no log entry.
TEST_F(LanguageFileTest, CompilingWithoutALanguageFileCreatesTheDefaultsSilently) {
  compile(crlf({";c", "first", "second"}));
  std::vector<std::string> expected = defaultWordings();
  expected.resize(1);
  expected.push_back("first");
  expected.push_back("second");
  // The header and two texts are followed by twelve empty ones. The default wordings do not shine
  // through where the source has no line.
  expected.resize(15);
  EXPECT_EQ(languageFile(), fileOf(expected));
  EXPECT_EQ(screenTexts().size(), 2u);
  EXPECT_TRUE(log.lines.empty());
}

// A missing source is not a runtime error: sourceFound tells it while error stays ok. The default
// file is made all the same.
TEST_F(LanguageFileTest, MissingSourceIsToldAfterCreatingTheDefaults) {
  test.screen.setAttribute(3);
  const CompileOutcome outcome =
      compileLanguageFile(test.platform, log, environment, "missing\\Vip.Txt");
  EXPECT_FALSE(outcome.sourceFound);
  EXPECT_TRUE(outcome.error.ok());
  ASSERT_EQ(test.screen.lines().size(), 1u);
  // The name appears as it was passed in, with its backslash and capitals.
  EXPECT_EQ(test.screen.lines()[0].text, "!  Specifed text file: missing\\Vip.Txt Not Found");
  EXPECT_EQ(test.screen.lines()[0].attribute, 12);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(languageFile(), fileOf(defaultWordings()));
}

TEST_F(LanguageFileTest, FailedCompileLeavesTheOldFileWholeAndNothingElseOnLinux) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    uint16_t code;
  };
  // The faults follow the order of the steps: writing the new content, committing it, and putting
  // it in the old file's place. The old file must be intact after a failure at any of the three.
  const Case cases[] = {
      {"disk full", [&] { test.files.failAlways(FileOp::kWrite, "", errc::kDiskFull); },
       errc::kDiskFull},
      {"commit fails", [&] { test.files.failAlways(FileOp::kCommit, "", errc::kDiskFull); },
       errc::kDiskFull},
      {"replace fails", [&] { test.files.failAlways(FileOp::kReplace, "", errc::kAccessDenied); },
       errc::kAccessDenied},
  };
  const std::string old = fileOf(defaultWordings());
  for (const Case& c : cases) {
    writeLanguageFile(old);
    dir.write("work/source.txt", crlf({"a", "b"}));
    test.files.clearFaults();
    // Set last, directly before the compile, because clearFaults would remove it again.
    c.fault();
    const CompileOutcome outcome =
        compileLanguageFile(test.platform, log, environment, "source.txt");
    EXPECT_EQ(outcome.error.code, c.code) << c.what;
    // All three failures are reported as a write of the language file under its final name; the
    // name of the work file does not appear.
    EXPECT_EQ(runtimeErrorText(test.platform.files, outcome.error),
              "Runtime error " + std::to_string(c.code) + " at language file write: " + dir.path() +
                  "kelto/lang.vip")
        << c.what;
    EXPECT_EQ(languageFile(), old) << c.what;
    FindState state;
    ASSERT_TRUE(test.files.findFirst(dir.file("kelto/*.*"), 0x27, &state).ok());
    EXPECT_EQ(state.entries.size(), 1u) << c.what;
  }
  // Every file opened or made was closed again.
  EXPECT_EQ(test.files.calls(FileOp::kOpen) + test.files.calls(FileOp::kCreateUnique),
            test.files.calls(FileOp::kClose));
}

TEST_F(LanguageFileTest, CompiledFileReplacesTheOldOneUnderItsOwnName) {
  // A LANG.VIP copied from a DOS system keeps its name; records after the
  // fifteenth stay.
  std::vector<std::string> start = defaultWordings();
  start.push_back("sixteenth");
  dir.write("kelto/LANG.VIP", fileOf(start));
  compile(crlf({"new one"}));
  std::vector<std::string> expected = start;
  expected[1] = "new one";
  // The source has a single line, so texts 2 to 14 become empty. Entry 15, the sixteenth record,
  // is outside the loop and keeps its text.
  for (size_t k = 2; k < 15; ++k) expected[k] = "";
  EXPECT_EQ(dir.read("kelto/LANG.VIP"), fileOf(expected));
  FindState state;
  ASSERT_TRUE(test.files.findFirst(dir.file("kelto/*.*"), 0x27, &state).ok());
  ASSERT_EQ(state.entries.size(), 1u);
  EXPECT_EQ(state.entries[0].name, "LANG.VIP");
}

TEST_F(LanguageFileTest, DumpWritesEveryRecordAsStoredIntoTheCurrentDirectory) {
  ASSERT_TRUE(createDefaultLanguageFile(test.platform, environment).ok());
  // Longer than the new dump of 706 bytes, so writing over it without shortening the file would
  // leave some of the old content at the end.
  dir.write("work/VIPLANG.DMP", std::string(5000, 'o'));  // an older dump is replaced
  test.screen.setAttribute(3);
  ASSERT_TRUE(dumpLanguageFile(test.platform, log, environment).ok());

  const std::string dump = dir.read("work/VIPLANG.DMP");
  std::vector<std::string> lines = defaultWordings();
  lines[0] = ";" + lines[0];  // the header as a comment
  EXPECT_EQ(dump, crlf(lines));
  // Each line is 45 characters and a CR LF, 47 bytes in all; the one extra byte is the semicolon
  // before the header.
  EXPECT_EQ(dump.size(), 15u * 47u + 1u);
  EXPECT_EQ(screenTexts(), std::vector<std::string>{"Created Language Dump: VIPLANG.DMP"});
  EXPECT_EQ(test.screen.lines()[0].attribute, 3);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(LanguageFileTest, DumpWritesRecordsBeyondTheFifteenth) {
  std::vector<std::string> texts(17, "t");
  texts[16] = "last";
  std::string bytes = fileOf(texts);
  // Record 1 claims 99 characters. The dump must stop at 45, as a load does, and not run on into
  // record 2.
  bytes.replace(kLanguageRecordSize, kLanguageRecordSize, rawRecord(99, std::string(45, 'L')));
  bytes += "partial";  // no whole record
  writeLanguageFile(bytes);
  ASSERT_TRUE(dumpLanguageFile(test.platform, log, environment).ok());
  std::vector<std::string> expected = texts;
  expected[0] = ";t";
  expected[1] = std::string(45, 'L');
  // Without an older dump to take over, the file is created in small letters, although the message
  // on the screen says VIPLANG.DMP.
  EXPECT_EQ(dir.read("work/viplang.dmp"), crlf(expected));
}

// Loading and compiling make a default file when there is none; a dump only reports the error, and
// does so before it creates its own output.
TEST_F(LanguageFileTest, DumpWithoutALanguageFileStopsAndCreatesNothingOnLinux) {
  const RuntimeError error = dumpLanguageFile(test.platform, log, environment);
  EXPECT_EQ(error.code, errc::kFileNotFound);
  EXPECT_FALSE(dir.exists("kelto/lang.vip"));
  EXPECT_FALSE(dir.exists("work/viplang.dmp"));
  // With no file found, the message names LANG.VIP in capitals. The failed compile above has a
  // file to name and shows it as stored, in small letters.
  EXPECT_EQ(runtimeErrorText(test.platform.files, error),
            "Runtime error 2 at language file open: " + dir.path() + "kelto/LANG.VIP");
}

TEST_F(LanguageFileTest, FailedDumpWriteRemovesThePartialDump) {
  ASSERT_TRUE(createDefaultLanguageFile(test.platform, environment).ok());
  // The third write fails, so a part of the dump is already on disk and has to be removed. This
  // needs a dump that takes at least three writes; with fewer the fault would not be reached.
  test.files.failCall(FileOp::kWrite, "viplang.dmp", 3, errc::kDiskFull);
  EXPECT_EQ(dumpLanguageFile(test.platform, log, environment).code, errc::kDiskFull);
  EXPECT_FALSE(dir.exists("work/viplang.dmp"));
  EXPECT_EQ(test.files.calls(FileOp::kOpen, "lang.vip"),
            test.files.calls(FileOp::kClose, "lang.vip"));
}

// The round trip works because the dump turns the header into a comment. Without that semicolon
// the compile would take the header as text 1 and move every wording one record down.
TEST_F(LanguageFileTest, CompilingTheDumpTakesEveryTextInItsPlace) {
  ASSERT_TRUE(createDefaultLanguageFile(test.platform, environment).ok());
  ASSERT_TRUE(dumpLanguageFile(test.platform, log, environment).ok());
  ASSERT_TRUE(compileLanguageFile(test.platform, log, environment, "VIPLANG.DMP").error.ok());

  const std::vector<std::string> defaults = defaultWordings();
  std::vector<std::string> expected = {defaults[0]};  // record 0 untouched
  for (size_t k = 1; k < kLanguageTextCount; ++k) {
    std::string wording = defaults[k];
    // For a wording of blanks only, the search gives npos, and npos + 1 is 0, so the whole text is
    // erased.
    wording.erase(wording.find_last_not_of(' ') + 1);  // the padding goes in the trim
    expected.push_back(wording);
  }
  EXPECT_EQ(recordTexts(languageFile()), expected);
}

}  // namespace
}  // namespace kelto::testing

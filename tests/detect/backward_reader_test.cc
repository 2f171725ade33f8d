#include "detect/backward_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "detect/detect_harness.h"

namespace kelto {
namespace {

using testing::DetectHarness;

// Every line the reader hands out, from the end to the start.
std::vector<std::string> readAll(DetectHarness& h, const std::string& bytes, uint16_t block,
                                 uint16_t* bufferSize = nullptr) {
  // Taking the code after each step pins a failure to that step. The buffer size is read after the
  // open, which may raise the requested block.
  h.writeRaFile("T.TXT", bytes);
  BackwardReader reader;
  assignReader(reader, h.files, h.dir.file("ra/T.TXT"));
  openReader(reader, block);
  EXPECT_EQ(takeReaderError(), 0);
  if (bufferSize) *bufferSize = reader.bufferSize;
  std::vector<std::string> lines;
  // The cap turns a reader that never reaches the start into a failed comparison instead of an
  // endless test.
  while (!atStart(reader) && lines.size() < 10000) {
    lines.push_back(readPrevLine(reader).str());
    EXPECT_EQ(takeReaderError(), 0);
  }
  closeReader(reader);
  EXPECT_EQ(takeReaderError(), 0);
  return lines;
}

TEST(BackwardReaderTest, HandsOutLinesFromTheEnd) {
  const std::string longLine(300, 'x');
  const std::string tail254 = std::string(253, 'x') + "y";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "one\r\ntwo\r\nthree\r\n", {"", "three", "two", "one"}},
      {"no final line end", "one\r\ntwo", {"two", "one"}},
      {"trailing Ctrl-Z", "one\r\ntwo\r\n\x1A\x1A", {"", "two", "one"}},
      {"Ctrl-Z without line end", "one\r\ntwo\x1A", {"two", "one"}},
      {"LF only", "abc\ndef\nghi\n", {"", "ghi", "def", "abc"}},
      {"CR only", "abc\rdef\rghi\r", {"", "ghi", "def", "abc"}},
      {"mixed line ends", "a\r\nb\nc\rd\r\n\r\ne", {"e", "", "d", "c", "b", "a"}},
      {"LF CR is two line ends", "a\n\rb", {"b", "", "a"}},
      {"300-character line keeps its last 254", "a\r\n" + longLine + "y\r\n", {"", tail254, "a"}},
      {"NUL bytes are text", std::string("a\0b\r\n", 5), {"", std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    DetectHarness h;
    EXPECT_EQ(readAll(h, c.bytes, 128), c.lines) << c.name;
  }
}

TEST(BackwardReaderTest, LinesCrossingBlockBoundariesComeBackWhole) {
  // Every kind of line end, so that a CR LF is split between two blocks
  // somewhere and a lone CR or LF ends a block.
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string bytes;
  std::vector<std::string> expected{""};
  for (int i = 0; i < 200; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(i % 37, '-');
    bytes += line + ends[i % 3];
    expected.insert(expected.begin() + 1, line);
  }
  DetectHarness h;
  uint16_t bufferSize = 0;
  EXPECT_EQ(readAll(h, bytes, 10, &bufferSize), expected);
  EXPECT_EQ(bufferSize, kMinReaderBlock);  // 10 is raised to 128
  DetectHarness h2;
  EXPECT_EQ(readAll(h2, bytes, 1024), expected);
}

TEST(BackwardReaderTest, CtrlZAtTheEndOfAnyBlockIsDropped) {
  // 128-byte blocks from the end: the Ctrl-Z closes the earlier block.
  std::string tail = "\r\nsecond\r\n";
  std::string head = "first\x1A";
  std::string filler(128 - tail.size(), 'f');
  const std::string bytes = head + filler + tail;
  // The tail is 10 bytes and the filler 118, so the last block holds exactly those 128 and the
  // first 6 bytes, closed by the Ctrl-Z, form the earlier block.
  ASSERT_EQ((bytes.size() - 128), head.size());
  DetectHarness h;
  EXPECT_EQ(readAll(h, bytes, 128), (std::vector<std::string>{"", "second", "first" + filler}));
}

TEST(BackwardReaderTest, MissingFileLeavesItsCodeUntilTaken) {
  DetectHarness h;
  takeReaderError();
  BackwardReader reader;
  assignReader(reader, h.files, h.dir.file("ra/NOPE.LOG"));
  openReader(reader, 1024);
  // A pending error counts as being at the start, so a read loop ends by itself.
  EXPECT_TRUE(atStart(reader));
  EXPECT_EQ(readPrevLine(reader), "");
  closeReader(reader);  // does nothing while the error is pending
  EXPECT_EQ(takeReaderError(), errc::kFileNotFound);
  EXPECT_EQ(takeReaderError(), 0);
  closeReader(reader);
  EXPECT_EQ(takeReaderError(), errc::kFileNotOpen);
}

TEST(BackwardReaderTest, FailedReadStopsTheLineAndIsKept) {
  DetectHarness h;
  takeReaderError();
  h.writeRaFile("T.TXT", std::string(300, 'a') + "\r\nlast\r\n");
  // The file has 308 bytes. Its last 128 hold 120 of the "a"s and everything after them, so the
  // first two lines need one read and the third needs the failing one.
  h.files.failCall(testing::FileOp::kRead, "T.TXT", 2, 31);
  BackwardReader reader;
  assignReader(reader, h.files, h.dir.file("ra/T.TXT"));
  openReader(reader, 128);
  EXPECT_EQ(readPrevLine(reader), "");
  EXPECT_EQ(readPrevLine(reader), "last");
  EXPECT_EQ(takeReaderError(), 0);
  EXPECT_EQ(readPrevLine(reader), "");  // needs the second block
  EXPECT_EQ(takeReaderError(), 31);
}

}  // namespace
}  // namespace kelto

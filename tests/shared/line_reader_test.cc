#include "shared/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/posix_files.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::ScratchDir;

// Every nextLine until hasText turns false, as (line, hasText) pairs; the
// final (empty, false) pair included.
std::vector<std::pair<std::string, bool>> readAll(const std::string& bytes) {
  ScratchDir dir;
  dir.write("KELTO.MSG", bytes);
  PosixFiles files;
  LineReader reader(files);
  EXPECT_TRUE(reader.open(dir.file("KELTO.MSG")));
  std::vector<std::pair<std::string, bool>> lines;
  // The guard keeps a reader that fails to report its end from hanging the test.
  for (int guard = 0; guard < 10000; ++guard) {
    ShortText line = reader.nextLine();
    lines.emplace_back(line.str(), reader.hasText());
    if (!reader.hasText()) break;
  }
  EXPECT_TRUE(reader.close());
  return lines;
}

using Lines = std::vector<std::pair<std::string, bool>>;

TEST(LineReaderTest, SplitsAtCrLfAndAtLoneCarriageReturnsAndLineFeeds) {
  EXPECT_EQ(readAll("ab\r\n\r\ncd"), (Lines{{"ab", true}, {"", true}, {"cd", true}, {"", false}}));
  EXPECT_EQ(readAll(""), (Lines{{"", false}}));
  EXPECT_EQ(readAll("\r"), (Lines{{"", true}, {"", false}}));
  EXPECT_EQ(readAll("a\nb\nc\n"), (Lines{{"a", true}, {"b", true}, {"c", true}, {"", false}}));
  EXPECT_EQ(readAll("a\rb\n\nc"),
            (Lines{{"a", true}, {"b", true}, {"", true}, {"c", true}, {"", false}}));
  EXPECT_EQ(readAll("a\n\rb"), (Lines{{"a", true}, {"", true}, {"b", true}, {"", false}}));
  EXPECT_EQ(readAll("x\x1Ay\r\n\x1A"), (Lines{{"xy", true}, {"", false}}));
  EXPECT_EQ(readAll(std::string("a\0b\r", 4)),
            (Lines{{std::string("a\0b", 3), true}, {"", false}}));
}

TEST(LineReaderTest, CrLfSplitByTheBufferIsOneLineEnd) {
  // Eight lines of 255 bytes, then a CR as the block's last byte and its LF
  // as the next block's first.
  std::string bytes;
  Lines want;
  for (int i = 0; i < 8; ++i) {
    bytes += std::string(254, 'x') + "\n";
    want.emplace_back(std::string(254, 'x'), true);
  }
  bytes += "abcdefg\r\nz";
  // Eight times 255 bytes is 2040, and seven letters bring the CR to index 2047, the last of the
  // first block. This check keeps the test on that edge should the buffer size change.
  ASSERT_EQ(bytes.find('\r'), LineReader::kBufferSize - 1u);
  want.insert(want.end(), {{"abcdefg", true}, {"z", true}, {"", false}});
  EXPECT_EQ(readAll(bytes), want);
}

TEST(LineReaderTest, LongLinesAreCutAt255) {
  // The excess is not lost: 300 characters become a line of 255 and a line of 45, followed by the
  // end marker.
  Lines lines = readAll(std::string(300, 'x') + "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, std::string(255, 'x'));
  EXPECT_EQ(lines[1].first, std::string(45, 'x'));
  EXPECT_FALSE(lines[2].second);
}

TEST(LineReaderTest, LinesAcrossBufferBoundaries) {
  // 2048-byte blocks: lines that straddle them, and a file of exactly two
  // blocks, come out whole.
  std::string bytes;
  std::vector<std::string> want;
  // Growing lengths, starting at 0, make the lines meet the block edge at no special place.
  for (int i = 0; bytes.size() < 2 * LineReader::kBufferSize; ++i) {
    want.push_back(std::string(static_cast<size_t>(i % 200), static_cast<char>('a' + i % 26)));
    bytes += want.back() + "\r\n";
  }
  bytes.resize(2 * LineReader::kBufferSize - 2);
  bytes += "\r\n";
  Lines lines = readAll(bytes);
  ASSERT_GE(lines.size(), 2u);
  std::string joined;
  for (const auto& [line, hasText] : lines)
    if (hasText) joined += line + "\r\n";
  EXPECT_EQ(joined, bytes);
  EXPECT_FALSE(lines.back().second);
}

TEST(LineReaderTest, OpenFailsForAMissingFile) {
  ScratchDir dir;
  PosixFiles files;
  LineReader reader(files);
  EXPECT_FALSE(reader.open(dir.file("KELTO.MSG")));
  EXPECT_EQ(lastFileError(), errc::kFileNotFound);
  EXPECT_EQ(reader.nextLine(), "");
  EXPECT_FALSE(reader.hasText());
}

TEST(LineReaderTest, ReadErrorInMidFileEndsTheFile) {
  ScratchDir dir;
  std::string bytes;
  // The 400 lines make 3890 bytes, so a second block has to be requested.
  for (int i = 0; i < 400; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  dir.write("KELTO.MSG", bytes);
  testing::TestPlatform test;
  test.files.failCall(testing::FileOp::kRead, "KELTO.MSG", 2, errc::kGeneralFailure);
  LineReader reader(test.files);
  ASSERT_TRUE(reader.open(dir.file("KELTO.MSG")));
  std::string joined;
  int lines = 0;
  for (ShortText line = reader.nextLine(); reader.hasText() && lines < 1000;
       line = reader.nextLine(), ++lines)
    joined += line.str() + "\r\n";
  // The first 2048-byte block came; the failed second one ends the file,
  // and nothing after it is read.
  EXPECT_EQ(joined.substr(0, 2000), bytes.substr(0, 2000));
  // The last line may be cut off by the failed read, and the loop still appends CR LF to it, hence
  // the 2 extra bytes.
  EXPECT_LE(joined.size(), size_t{LineReader::kBufferSize} + 2);
  EXPECT_EQ(joined.find("line 399"), std::string::npos);
  EXPECT_FALSE(reader.hasText());
  // Calling again after the end stays at the end.
  EXPECT_EQ(reader.nextLine(), "");
  EXPECT_FALSE(reader.hasText());
}

// Each block is read once and the end is met once: a short file is one
// read, a file of whole blocks one more, which finds nothing.
TEST(LineReaderTest, TheEndIsReadOnce) {
  for (const size_t size : {size_t{64}, size_t{LineReader::kBufferSize} * 2}) {
    ScratchDir dir;
    dir.write("KELTO.MSG", std::string(size - 2, 'x') + "\r\n");
    testing::TestPlatform test;
    LineReader reader(test.files);
    ASSERT_TRUE(reader.open(dir.file("KELTO.MSG")));
    for (int guard = 0; guard < 100 && reader.hasText(); ++guard) reader.nextLine();
    reader.nextLine();
    EXPECT_EQ(test.files.calls(testing::FileOp::kRead, "KELTO.MSG"),
              size < LineReader::kBufferSize ? 1 : 3)
        << size;
  }
}

}  // namespace
}  // namespace kelto

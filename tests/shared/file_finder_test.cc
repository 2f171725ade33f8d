/*
 * Runs FileFinder over real scratch directories. findFirst starts a search and findNext continues
 * it while found() is true; name, path and size then describe the current match. The tests cover
 * which entries match, how a relative pattern is expanded and what happens to paths that are too
 * long.
 */
#include "shared/file_finder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/posix_files.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::ScratchDir;

// A set, because the order in which a directory lists its entries is not fixed.
std::set<std::string> findAll(FileFinder& finder, std::string_view pattern) {
  std::set<std::string> paths;
  for (finder.findFirst(pattern); finder.found(); finder.findNext())
    paths.insert(finder.foundPath().str());
  return paths;
}

TEST(FileFinderTest, FindsOrdinaryFilesOnly) {
  ScratchDir dir;
  dir.write("1.MSG", "a");
  dir.write("22.msg", "bb");
  dir.write(".hidden.msg", "");
  dir.write("other.txt", "");
  dir.makeDirectory("SUB.MSG");
  PosixFiles files;
  FileFinder finder(files);
  EXPECT_EQ(finder.status(), 1);
  EXPECT_EQ(finder.foundName(), "");
  // Case does not matter to the match. The hidden file and the directory SUB.MSG are passed over
  // although their names fit the pattern.
  EXPECT_EQ(findAll(finder, dir.file("*.MSG")),
            (std::set<std::string>{dir.file("1.MSG"), dir.file("22.msg")}));
  EXPECT_EQ(finder.status(), errc::kNoMoreFiles);
  EXPECT_EQ(finder.foundName(), "");
  EXPECT_EQ(finder.foundPath(), "");

  finder.findFirst(dir.file("22.MSG"));
  ASSERT_TRUE(finder.found());
  // The name keeps its spelling on disk although the pattern said 22.MSG, while the extension
  // comes out in upper case.
  EXPECT_EQ(finder.foundName(), "22.msg");
  EXPECT_EQ(finder.foundSize(), 2u);
  EXPECT_EQ(finder.namePart(), "22");
  EXPECT_EQ(finder.extensionPart(), ".MSG");
  EXPECT_EQ(finder.directoryPart(), dir.path());

  finder.findFirst(dir.file("none/*.*"));
  EXPECT_EQ(finder.status(), errc::kPathNotFound);
}

TEST(FileFinderTest, RelativePatternsAreExpandedOnLinux) {
  ScratchDir dir;
  dir.write("NET/5.MSG", "");
  // The working directory belongs to the whole process, so it is put back right after the search,
  // before the results are checked. getcwd allocates this buffer, hence the free.
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.file("NET").c_str()), 0);
  PosixFiles files;
  FileFinder finder(files);
  std::set<std::string> found = findAll(finder, "..\\NET\\.\\*.MSG");
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  ASSERT_EQ(found.size(), 1u);
  // The expanded directory is absolute and names the file wherever the
  // caller later stands.
  const std::string path = *found.begin();
  EXPECT_EQ(path.substr(0, 1), "/");
  EXPECT_NE(path.find("NET"), std::string::npos);
  EXPECT_EQ(path.find(".."), std::string::npos);
  // The process is back in its old directory here, so the file is found through its absolute path.
  EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
}

TEST(FileFinderTest, PathsThatDoNotFitArePassedOver) {
  // A directory of 248 characters: names of up to 7 characters fit in a
  // 255-character path, a longer one is not handed out cut short.
  ScratchDir dir;
  // The scratch path and the d's make 247 characters, the slash 248. A.MSG then gives 253, ZZ.MSG
  // 254 and ABCDEF.MSG 258, past the limit of 255.
  const std::string deep = std::string(247 - dir.path().size(), 'd') + "/";
  ASSERT_EQ(dir.file(deep).size(), 248u);
  dir.write(deep + "A.MSG", "");
  dir.write(deep + "ABCDEF.MSG", "");
  dir.write(deep + "ZZ.MSG", "");
  PosixFiles files;
  FileFinder finder(files);
  EXPECT_EQ(findAll(finder, dir.file(deep + "*.MSG")),
            (std::set<std::string>{dir.file(deep + "A.MSG"), dir.file(deep + "ZZ.MSG")}));
  finder.findFirst(dir.file(deep + "ABCDEF.MSG"));
  EXPECT_EQ(finder.status(), errc::kNoMoreFiles);
  EXPECT_EQ(finder.foundPath(), "");
}

}  // namespace
}  // namespace kelto

/*
 * Checks how parseKeltomsgOptions sorts a list of words into a KeltomsgOptions, or refuses them
 * with a reason. No harness is needed, since the parser gets only words and the two objects it
 * fills. The reasons are compared without the "keltomsg: " prefix that a full run puts before
 * them.
 */
#include "keltomsg/keltomsg_options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(KeltomsgOptions, WordsFillTheOptionsWhereverTheOptionsStand) {
  KeltomsgOptions options;
  std::string error;
  ASSERT_TRUE(parseKeltomsgOptions({"show", "H001/mb/", "--json", "last"}, options, error))
      << error;
  EXPECT_EQ(options.command, KeltomsgCommand::kShow);
  EXPECT_EQ(options.area, "H001/mb/");
  EXPECT_EQ(options.message, "last");
  EXPECT_TRUE(options.json);

  ASSERT_TRUE(parseKeltomsgOptions({"--config=/bbs/KELTO.CFG", "list"}, options, error)) << error;
  EXPECT_EQ(options.configPath, "/bbs/KELTO.CFG");
  // The same options object still held H001/mb/ from the parse before, so an empty area shows that
  // each parse starts afresh.
  EXPECT_TRUE(options.area.empty());

  // After "--" a leading dash no longer makes a word an option.
  ASSERT_TRUE(parseKeltomsgOptions({"check", "--", "-odd/area"}, options, error)) << error;
  EXPECT_EQ(options.area, "-odd/area");
}

TEST(KeltomsgOptions, WrongWordsAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // The number of words allowed depends on the command and on --config: list takes no message
  // number, so "7" is left over, and a configuration already supplies the area, so a second one is
  // too many.
  const Case cases[] = {
      {{}, "no command given (list, show, check, boards or kept)"},
      {{"lsit", "H001/mb/"}, "unknown command lsit (list, show, check, boards or kept)"},
      {{"list", "--wide", "H001/mb/"}, "unknown option --wide"},
      {{"list"}, "list needs an area"},
      {{"boards"}, "boards needs a Hudson directory"},
      {{"show", "H001/mb/"}, "show needs a message number or \"last\""},
      {{"list", "H001/mb/", "7"}, "too many words: 7"},
      {{"--config", "KELTO.CFG", "list", "H001/mb/"}, "too many words: H001/mb/"},
      {{"list", "--config"}, "--config needs the path of a KELTO.CFG"},
  };
  for (const Case& c : cases) {
    KeltomsgOptions options;
    std::string error;
    EXPECT_FALSE(parseKeltomsgOptions(c.words, options, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(KeltomsgOptions, HelpAndVersionNeedNoCommand) {
  KeltomsgOptions options;
  std::string error;
  ASSERT_TRUE(parseKeltomsgOptions({"--help"}, options, error));
  EXPECT_TRUE(options.help);
  // The unknown command is not refused here, because --version is enough by itself.
  ASSERT_TRUE(parseKeltomsgOptions({"--version", "lsit"}, options, error));
  EXPECT_TRUE(options.version);
}

}  // namespace
}  // namespace kelto

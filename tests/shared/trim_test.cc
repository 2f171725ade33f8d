/*
 * Checks that trimming takes blanks and control codes off both ends, keeps those inside, and
 * spares codes above 127.
 */
#include "shared/trim.h"

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(TrimBlanksAndControls, RemovesEverythingUpToCode32AtBothEnds) {
  EXPECT_EQ(trimBlanksAndControls(" \t\x01John Doe \r\n"), "John Doe");
  EXPECT_EQ(trimBlanksAndControls("a \x01 b"), "a \x01 b");
  EXPECT_EQ(trimBlanksAndControls("  \x1F "), "");
  EXPECT_EQ(trimBlanksAndControls("\x84rger "), "\x84rger");  // national letters stay
}

}  // namespace
}  // namespace kelto

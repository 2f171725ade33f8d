/*
 * Checks upperCaseCp437 for single characters and for whole texts. Bytes above 0x7F go through a
 * table: some turn into another byte of that range, as 0x81 into 0x9A, others into a plain letter,
 * as 0x82 into E. A byte without an entry comes back unchanged.
 */
#include "shared/cp437.h"

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(UpperCaseCp437, LettersAndTheNationalTable) {
  struct Case {
    unsigned char from, to;
  };
  const Case cases[] = {
      {'a', 'A'},
      {'z', 'Z'},
      {'A', 'A'},
      {'1', '1'},
      {'{', '{'},
      {0x81, 0x9A},
      {0x82, 'E'},
      {0x83, 'A'},
      {0x84, 0x8E},
      {0x85, 'A'},
      {0x86, 0x8F},
      {0x87, 0x80},
      {0x88, 'E'},
      {0x89, 'E'},
      {0x8A, 'E'},
      {0x8B, 'I'},
      {0x8C, 'I'},
      {0x8D, 'I'},
      {0x91, 0x92},
      {0x93, 'O'},
      {0x94, 0x99},
      {0x95, 'O'},
      {0x96, 'U'},
      {0x97, 'U'},
      {0x98, 'Y'},
      {0xA0, 'A'},
      {0xA1, 'I'},
      {0xA2, 'O'},
      {0xA3, 'U'},
      {0xA4, 0xA5},
      // Unchanged inside the table's range, and beyond it.
      {0x80, 0x80},
      {0x8E, 0x8E},
      {0x90, 0x90},
      {0x92, 0x92},
      {0x99, 0x99},
      {0x9B, 0x9B},
      {0x9F, 0x9F},
      {0xA5, 0xA5},
      {0xA6, 0xA6},
      {0xE1, 0xE1},
      {0xFF, 0xFF},
      {0x00, 0x00},
  };
  for (const Case& c : cases) {
    // The result is cast back because char may be signed: 0x9A would then be -102 and not match.
    EXPECT_EQ(static_cast<unsigned char>(upperCaseCp437(static_cast<char>(c.from))), c.to)
        << std::hex << int(c.from);
  }
}

TEST(UpperCaseCp437, WholeTexts) {
  // The letter after each hex escape is beyond F and so ends it; a hex digit there would be read
  // as part of the escape.
  EXPECT_EQ(upperCaseCp437("J\x81rgen M\x94ller"), "J\x9ARGEN M\x99LLER");
  EXPECT_EQ(upperCaseCp437(""), "");
}

}  // namespace
}  // namespace kelto

#include "platform/charset.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/posix_screen.h"

namespace kelto {
namespace {

TEST(CharsetTest, KeltoCharsetOverridesTheLocalesCharacterSet) {
  struct Case {
    const char* keltoCharset;
    const char* locale;
    Charset charset;
  } cases[] = {
      {"", "UTF-8", Charset::kUtf8},
      {"", "utf8", Charset::kUtf8},
      {"", "ANSI_X3.4-1968", Charset::kAscii},  // LANG=C
      {"", "ISO-8859-1", Charset::kAscii},
      {"", "", Charset::kAscii},
      {"", "IBM437", Charset::kCp437},
      {"cp437", "UTF-8", Charset::kCp437},
      {"ASCII", "UTF-8", Charset::kAscii},
      {"utf-8", "ANSI_X3.4-1968", Charset::kUtf8},
      {"UTF8", "", Charset::kUtf8},
      {"klingon", "UTF-8", Charset::kUtf8},  // an unknown value is passed over
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseCharset(c.keltoCharset, c.locale), c.charset)
        << c.keltoCharset << " / " << c.locale;
  }
}

TEST(CharsetTest, AsciiStandInsKeepTheShapeOfTheScreen) {
  // The banner's rule, a status line, the user arrow, accented letters, and
  // the control codes the screen obeys; ESC never leaves raw.
  const std::string rule = "\xAE\xC4\xC4\xCD\xCD\xC4\xC4\xAF";
  EXPECT_EQ(encodeForScreen(rule, Charset::kAscii, true), "<--==-->");
  EXPECT_EQ(encodeForScreen("\xFE  User \xCD\xCD\x10 J\x81rgen M\x94ller", Charset::kAscii, true),
            "*  User ==> Jurgen Moller");
  EXPECT_EQ(encodeForScreen("\a\b\r\n\x1b[31m", Charset::kAscii, false), "\a\b\r\n<[31m");
  for (int c = 0; c < 256; ++c) {
    EXPECT_LT(static_cast<unsigned char>(cp437ToAscii(static_cast<uint8_t>(c))), 128u) << c;
  }
  // UTF-8 and the raw code page as before; raw pictures become '?' on a
  // terminal only.
  EXPECT_EQ(encodeForScreen("\xFE\x10", Charset::kUtf8, false), "\u25A0\u25BA");
  EXPECT_EQ(encodeForScreen("\xFE\x10\x1b", Charset::kCp437, false), "\xFE\x10\x1b");
  EXPECT_EQ(encodeForScreen("\xFE\x10\x1b", Charset::kCp437, true), "\xFE??");
}

TEST(CharsetTest, ScreenTakesKeltoCharsetBeforeTheLocale) {
  setenv("LC_ALL", "C", 1);
  unsetenv("KELTO_CHARSET");
  EXPECT_EQ(PosixScreen::detect(1).charset, Charset::kAscii);
  setenv("KELTO_CHARSET", "cp437", 1);
  EXPECT_EQ(PosixScreen::detect(1).charset, Charset::kCp437);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("KELTO_CHARSET");
  EXPECT_EQ(PosixScreen::detect(1).charset, Charset::kUtf8);
  setenv("KELTO_CHARSET", "ascii", 1);
  EXPECT_EQ(PosixScreen::detect(1).charset, Charset::kAscii);
  unsetenv("KELTO_CHARSET");
  unsetenv("LC_ALL");
}

// The locale is taken as the C library takes it (LC_ALL, else LC_CTYPE,
// else LANG); a name that says its character set is taken at its word,
// installed or not, since it is what the terminal was set up with.
TEST(CharsetTest, TheLocaleNameGivesTheCharacterSet) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    Charset charset;
  } cases[] = {
      {nullptr, nullptr, nullptr, Charset::kAscii},
      {"C", nullptr, "C.UTF-8", Charset::kAscii},
      {"POSIX", nullptr, nullptr, Charset::kAscii},
      {nullptr, nullptr, "C.UTF-8", Charset::kUtf8},
      {"", "xx_YY.utf8", "C", Charset::kUtf8},
      {nullptr, nullptr, "xx_YY.UTF-8@euro", Charset::kUtf8},
      {"C.UTF-8", "C", "C", Charset::kUtf8},
      {nullptr, nullptr, "xx_YY", Charset::kAscii},  // no such locale
  };
  const char* langWas = getenv("LANG");
  const std::string lang = langWas ? langWas : "";
  unsetenv("KELTO_CHARSET");
  for (const Case& c : cases) {
    for (const auto& [variable, value] :
         {std::pair{"LC_ALL", c.lcAll}, {"LC_CTYPE", c.lcCtype}, {"LANG", c.lang}}) {
      if (value) {
        setenv(variable, value, 1);
      } else {
        unsetenv(variable);
      }
    }
    EXPECT_EQ(PosixScreen::detect(1).charset, c.charset)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  if (langWas) {
    setenv("LANG", lang.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
}

}  // namespace
}  // namespace kelto

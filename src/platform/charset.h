// The character set in which the screen shows code page 437 text, and the
// translations into it. Nothing here asks the system: a screen of any
// system passes in KELTO_CHARSET and the name of its locale's character set,
// and writes what encodeForScreen gives.
#ifndef KELTO_PLATFORM_CHARSET_H_
#define KELTO_PLATFORM_CHARSET_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelto {

enum class Charset {
  kUtf8,   // the box characters, bullets and arrows as UTF-8
  kAscii,  // plain ASCII stand-ins: '*' for the bullet, '=' and '-' for rules
  kCp437,  // the code page's own bytes
};

// The charset that KELTO_CHARSET names ("utf-8" or "utf8", "ascii",
// "cp437", any case), else the one the locale's character set name gives:
// UTF-8 for "UTF-8" or "utf8", the code page for "CP437" or "IBM437", ASCII
// for any other (C, POSIX, ISO-8859-1, ...). An unknown KELTO_CHARSET value
// is passed over.
Charset chooseCharset(std::string_view keltoCharset, std::string_view localeCharset);

// The UTF-8 form of one code page 437 character (the PC's pictures for the
// control codes 1 to 31, except bell, backspace, line feed and CR).
std::string_view cp437ToUtf8(uint8_t c);

// Code page 437 text in UTF-8: ASCII, control codes included, as itself,
// every other character by cp437ToUtf8. For text that leaves Kelto as data
// (a notification, a JSON value), not for the screen (encodeForScreen).
std::string utf8FromCp437(std::string_view text);

// The ASCII stand-in for one code page 437 character: itself below 128
// (the four control codes the screen obeys included; the other control codes
// by the shape of their picture, or '?'), a letter without its accent, '='
// for double rules, '-' for single ones, '|' for bars, '+' for corners,
// '*' for bullets, '>' and '<' for arrows, '?' where nothing fits.
char cp437ToAscii(uint8_t c);

// `text` (code page 437) as the screen writes it in `charset`. On a
// terminal the raw control codes that the PC shows as pictures would steer
// it, so in kCp437 they are written as '?' there; elsewhere they stay bytes.
std::string encodeForScreen(std::string_view text, Charset charset, bool terminal);

}  // namespace kelto

#endif  // KELTO_PLATFORM_CHARSET_H_

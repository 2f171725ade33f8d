// Text and number helpers shared by the message stores, the address routines
// and the report composer. All are pure: they take their inputs by value and
// return a new value; none reports an error.
//
// Only the ASCII letters change case here; national letters (128 and up) are
// left alone.
#ifndef KELTO_SHARED_TEXT_HELPERS_H_
#define KELTO_SHARED_TEXT_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/short_text.h"

namespace kelto {

// "A".."Z" become "a".."z"; every other character is returned unchanged.
char toLowerAscii(char c);

// Every "a".."z" becomes "A".."Z"; nothing else changes.
ShortText upperCaseAscii(std::string_view text);

// Appends "\" when `path` is not empty and does not end in a separator ("\",
// or "/" of a host path). An empty text stays empty.
void appendBackslash(ShortText& path);
// A copy of `path` with appendBackslash applied.
ShortText withBackslash(std::string_view path);

// Decimal digits, "-" in front of negative numbers, no padding.
ShortText longToText(int32_t value);

// Strips blanks (32) at both ends, then reads an optional "+" or "-" followed
// either by decimal digits or by "$" and hexadecimal digits (either case).
// Empty text, any other character or a value beyond 32 bits gives 0.
// Hexadecimal values up to $FFFFFFFF are taken as their 32-bit pattern
// ($FFFFFFFF is -1).
int32_t textToLong(std::string_view text);

// Like textToLong, but tells whether the text was a readable number: false
// (and 0) for empty text, a stray character or a value beyond 32 bits.
bool readLong(std::string_view text, int32_t* value);

// `text` with every control character (codes 0-31) turned into a blank.
ShortText blankControls(std::string_view text);

// `text` with the codes a message text must not hold turned into blanks:
// NUL (it ends a netmail text), LF and CR (they end a line), Ctrl-Z (it ends
// a DOS text) and ^A (1) anywhere but at the start, where it marks a control
// line. Every other character stays.
ShortText messageSafeText(std::string_view text);

// When `text` is shorter than `width`, width - length `fill` characters are put
// in front; otherwise the first `width` characters of the text are returned.
ShortText padLeft(std::string_view text, char fill, size_t width);

// `text` cut to `width` characters, then `fill` appended up to `width`.
ShortText padRight(std::string_view text, char fill, size_t width);

// Removes `c` from the start / the end / both ends as long as it stands there.
ShortText stripLeading(std::string_view text, char c);
ShortText stripTrailing(std::string_view text, char c);
ShortText stripBoth(std::string_view text, char c);

// 1-based position of the last `c` in `text`; 0 when it does not occur.
size_t lastCharPosition(char c, std::string_view text);

// The n-th word (1-based) of `text`, words being runs of characters other
// than blank, tab and ";". When the character just before that word is ";",
// the result is ";" followed by the word. Empty when there are fewer than n
// words (and for n = 0).
ShortText extractWord(std::string_view text, size_t n);

}  // namespace kelto

#endif  // KELTO_SHARED_TEXT_HELPERS_H_

// Text between Kelto's bytes and the UTF-16 of the Win32 calls.
#ifndef KELTO_PLATFORM_WIN32_WIN32_TEXT_H_
#define KELTO_PLATFORM_WIN32_WIN32_TEXT_H_

#include <string>
#include <string_view>

namespace kelto {

// UTF-8 text as UTF-16; text that is not valid UTF-8 is taken as code page
// 437 (a name from a DOS configuration file).
std::wstring wideFromBytes(std::string_view text);
// UTF-16 as UTF-8.
std::string utf8FromWide(std::wstring_view text);
// Code page 437 text as UTF-16, every byte its PC character.
std::wstring wideFromCp437(std::string_view text);

}  // namespace kelto

#endif  // KELTO_PLATFORM_WIN32_WIN32_TEXT_H_

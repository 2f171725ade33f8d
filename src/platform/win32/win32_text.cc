/*
 * Converts text between bytes and UTF-16, measuring each result with a first call and filling it
 * with a second. Bytes that fail the strict UTF-8 check are read as code page 437, which itself
 * goes by way of UTF-8.
 */
#include "platform/win32/win32_text.h"

#include <windows.h>

#include "platform/charset.h"

namespace kelto {

std::wstring wideFromBytes(std::string_view text) {
  // The Win32 call fails on a length of 0, which would look like invalid UTF-8 below.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide <= 0) return wideFromCp437(text);
  std::wstring out(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), wide);
  return out;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // The length is passed explicitly, so the result counts no closing NUL.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring wideFromCp437(std::string_view text) {
  const std::string utf8 = utf8FromCp437(text);
  const int length = static_cast<int>(utf8.size());
  int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring out(static_cast<size_t>(wide > 0 ? wide : 0), L'\0');
  if (wide > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), wide);
  return out;
}

}  // namespace kelto

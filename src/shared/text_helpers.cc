#include "shared/text_helpers.h"

#include <string>

namespace kelto {

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

ShortText upperCaseAscii(std::string_view text) {
  std::string out(text.substr(0, ShortText::kMaxLength));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ShortText(out);
}

void appendBackslash(ShortText& path) {
  // An empty path stays empty, because a lone backslash would name the root. A path already 255
  // characters long gets no separator.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
}

ShortText withBackslash(std::string_view path) {
  ShortText copy(path);
  appendBackslash(copy);
  return copy;
}

ShortText longToText(int32_t value) { return ShortText(std::to_string(value)); }

// Accepts blanks around an optional sign, an optional $ for hexadecimal, and digits. On failure
// *value stays 0.
bool readLong(std::string_view text, int32_t* value) {
  *value = 0;
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  text = text.substr(begin, end - begin);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (!text.empty() && text[0] == '$') {
    hex = true;
    text.remove_prefix(1);
  }
  // Tested after the sign and $ are taken off, so a lone "-" or "$" is unreadable too.
  if (text.empty()) return false;
  // Decimal magnitudes up to 2^31 (for -2147483648); hexadecimal ones up to
  // FFFFFFFFh, taken as their 32-bit pattern.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checked after each digit, so even a very long number cannot wrap the 64-bit magnitude.
    if (magnitude > limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // Negated as unsigned, which is defined for every value: 2147483648 keeps its bit pattern and
  // becomes -2147483648. Without a sign, $FFFFFFFF becomes -1.
  if (negative) bits = 0u - bits;
  *value = static_cast<int32_t>(bits);
  return true;
}

// Unreadable text gives 0, just as "0" does; readLong tells them apart.
int32_t textToLong(std::string_view text) {
  int32_t value = 0;
  readLong(text, &value);
  return value;
}

ShortText blankControls(std::string_view text) {
  std::string out(text.substr(0, ShortText::kMaxLength));
  for (char& c : out) {
    // The cast matters where char is signed: characters from 128 up would be negative and be
    // blanked as well.
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return out;
}

ShortText messageSafeText(std::string_view text) {
  std::string out(text.substr(0, ShortText::kMaxLength));
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    // Character 1 is kept only in first place. Each replacement is one for one, so the length
    // stays the same.
    if (c == '\0' || c == '\n' || c == '\r' || c == '\x1A' || (c == '\x01' && i > 0)) out[i] = ' ';
  }
  return out;
}

ShortText padLeft(std::string_view text, char fill, size_t width) {
  if (width > ShortText::kMaxLength) width = ShortText::kMaxLength;
  // Too long a text keeps its first characters: "12345" at width 3 gives "123", while "7" filled
  // with '0' gives "007".
  if (text.size() >= width) return ShortText(text.substr(0, width));
  return ShortText(std::string(width - text.size(), fill).append(text));
}

ShortText padRight(std::string_view text, char fill, size_t width) {
  if (width > ShortText::kMaxLength) width = ShortText::kMaxLength;
  std::string out(text.substr(0, width));
  out.resize(width, fill);
  return ShortText(out);
}

ShortText stripLeading(std::string_view text, char c) {
  size_t begin = 0;
  while (begin < text.size() && text[begin] == c) ++begin;
  // Stripping comes before the cut to 255, so the dropped characters take up no room.
  return ShortText(text.substr(begin));
}

ShortText stripTrailing(std::string_view text, char c) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == c) --end;
  return ShortText(text.substr(0, end));
}

ShortText stripBoth(std::string_view text, char c) {
  return stripTrailing(stripLeading(text, c).view(), c);
}

// Counts from 1, leaving 0 for "not found": '\' in C:\A gives 3.
size_t lastCharPosition(char c, std::string_view text) {
  size_t at = text.rfind(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Words count from 1; n of 0 or past the last word gives an empty text.
ShortText extractWord(std::string_view text, size_t n) {
  auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == ';'; };
  size_t i = 0;
  size_t word = 0;
  while (i < text.size()) {
    while (i < text.size() && isSeparator(text[i])) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && !isSeparator(text[i])) ++i;
    if (++word == n) {
      ShortText result;
      // A semicolon directly before the word is put back: word 2 of "a ;b" is ";b", but of "a; b"
      // it is "b".
      if (start > 0 && text[start - 1] == ';') result += ';';
      result += text.substr(start, i - start);
      return result;
    }
  }
  return ShortText();
}

}  // namespace kelto

#include "platform/charset.h"

#include <array>
#include <string_view>

namespace kelto {
namespace {

const char* const kHighHalf[128] = {
    "\xc3\x87",     "\xc3\xbc",     "\xc3\xa9",     "\xc3\xa2",
    "\xc3\xa4",     "\xc3\xa0",     "\xc3\xa5",     "\xc3\xa7",  // 80
    "\xc3\xaa",     "\xc3\xab",     "\xc3\xa8",     "\xc3\xaf",
    "\xc3\xae",     "\xc3\xac",     "\xc3\x84",     "\xc3\x85",  // 88
    "\xc3\x89",     "\xc3\xa6",     "\xc3\x86",     "\xc3\xb4",
    "\xc3\xb6",     "\xc3\xb2",     "\xc3\xbb",     "\xc3\xb9",  // 90
    "\xc3\xbf",     "\xc3\x96",     "\xc3\x9c",     "\xc2\xa2",
    "\xc2\xa3",     "\xc2\xa5",     "\xe2\x82\xa7", "\xc6\x92",  // 98
    "\xc3\xa1",     "\xc3\xad",     "\xc3\xb3",     "\xc3\xba",
    "\xc3\xb1",     "\xc3\x91",     "\xc2\xaa",     "\xc2\xba",  // A0
    "\xc2\xbf",     "\xe2\x8c\x90", "\xc2\xac",     "\xc2\xbd",
    "\xc2\xbc",     "\xc2\xa1",     "\xc2\xab",     "\xc2\xbb",  // A8
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82",
    "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",  // B0
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97",
    "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",  // B8
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c",
    "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",  // C0
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6",
    "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",  // C8
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99",
    "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",  // D0
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88",
    "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",  // D8
    "\xce\xb1",     "\xc3\x9f",     "\xce\x93",     "\xcf\x80",
    "\xce\xa3",     "\xcf\x83",     "\xc2\xb5",     "\xcf\x84",  // E0
    "\xce\xa6",     "\xce\x98",     "\xce\xa9",     "\xce\xb4",
    "\xe2\x88\x9e", "\xcf\x86",     "\xce\xb5",     "\xe2\x88\xa9",  // E8
    "\xe2\x89\xa1", "\xc2\xb1",     "\xe2\x89\xa5", "\xe2\x89\xa4",
    "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7",     "\xe2\x89\x88",  // F0
    "\xc2\xb0",     "\xe2\x88\x99", "\xc2\xb7",     "\xe2\x88\x9a",
    "\xe2\x81\xbf", "\xc2\xb2",     "\xe2\x96\xa0", "\xc2\xa0",  // F8
};

// The ASCII stand-ins of 80h to FFh, in the order of the table above.
constexpr std::string_view kAsciiHighHalf =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"    // 80
    "aiounNao?--?\?!<>###|++++++|+++++"   // A0
    "++++-++++++++=++++++++++++######"    // C0
    "asGpSsutFTOd?fen=?><?\?/~o..?n2* ";  // E0

// Codes 1 to 31 are pictures on the PC screen (the arrow of "User ══►" is
// 16), except the four that the screen obeys: bell, backspace, line feed
// and carriage return.
constexpr std::array<std::string_view, 32> kControlPictures = {
    "\0", "☺", "☻", "♥", "♦", "♣", "♠", "\a", "\b", "○", "\n", "♂", "♀", "\r", "♫", "☼",
    "►",  "◄", "↕", "‼", "¶", "§", "▬", "↨",  "↑",  "↓", "→",  "←", "∟", "↔",  "▲", "▼"};

// The control codes by the shape of their picture; the four the screen obeys
// stay themselves.
constexpr char kAsciiControls[33] = "\0?\??\??*\a\bo\n?\?\r?\?><|!PS-|^v><L-^v";

}  // namespace

std::string_view cp437ToUtf8(uint8_t c) {
  static const std::array<char, 128> kLowHalf = [] {
    std::array<char, 128> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    return bytes;
  }();
  if (c >= 128) return kHighHalf[c - 128];
  if (c > 0 && c < 32) return kControlPictures[c];
  return std::string_view(&kLowHalf[c], 1);
}

char cp437ToAscii(uint8_t c) {
  if (c >= 128) return kAsciiHighHalf[c - 128];
  if (c < 32) return kAsciiControls[c];
  return static_cast<char>(c);
}

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool namesUtf8(std::string_view name) {
  return equalsIgnoringCase(name, "UTF-8") || equalsIgnoringCase(name, "utf8");
}

bool namesCp437(std::string_view name) {
  return equalsIgnoringCase(name, "cp437") || equalsIgnoringCase(name, "IBM437");
}

}  // namespace

Charset chooseCharset(std::string_view keltoCharset, std::string_view localeCharset) {
  if (namesUtf8(keltoCharset)) return Charset::kUtf8;
  if (equalsIgnoringCase(keltoCharset, "ascii")) return Charset::kAscii;
  if (namesCp437(keltoCharset)) return Charset::kCp437;
  if (namesUtf8(localeCharset)) return Charset::kUtf8;
  if (namesCp437(localeCharset)) return Charset::kCp437;
  return Charset::kAscii;
}

std::string encodeForScreen(std::string_view text, Charset charset, bool terminal) {
  std::string out;
  switch (charset) {
    case Charset::kUtf8:
      out.reserve(text.size() * 2);
      for (char c : text) out += cp437ToUtf8(static_cast<uint8_t>(c));
      break;
    case Charset::kAscii:
      out.reserve(text.size());
      for (char c : text) out += cp437ToAscii(static_cast<uint8_t>(c));
      break;
    case Charset::kCp437:
      out = text;
      if (!terminal) break;
      // Raw control codes would steer the terminal (ESC begins a command, SO
      // switches its character set) and leave it changed after the run: the
      // ones the PC shows as pictures are shown as '?' instead.
      for (char& c : out) {
        const auto code = static_cast<uint8_t>(c);
        if (code > 0 && code < 32 && cp437ToUtf8(code).size() > 1) c = '?';
      }
      break;
  }
  return out;
}

std::string utf8FromCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += cp437ToUtf8(byte);
    }
  }
  return out;
}

}  // namespace kelto

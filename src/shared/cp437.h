// Upper-casing of code page 437 text, as configuration keywords and control
// list names are compared.
//
// "a" to "z" become "A" to "Z"; the characters 80h to A5h go through a table
// that holds the DOS country case map of code page 437 (Linux offers no
// country information to read it from); every other character is unchanged.
#ifndef KELTO_SHARED_CP437_H_
#define KELTO_SHARED_CP437_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "shared/short_text.h"

namespace kelto {

namespace cp437_detail {

inline constexpr uint8_t kTableFirst = 0x80;
inline constexpr uint8_t kTableLast = 0xA5;

// Upper-case forms of 80h..A5h; characters without one map to themselves.
constexpr std::array<uint8_t, kTableLast - kTableFirst + 1> makeUpperTable() {
  std::array<uint8_t, kTableLast - kTableFirst + 1> table{};
  for (int c = kTableFirst; c <= kTableLast; ++c) table[c - kTableFirst] = static_cast<uint8_t>(c);
  auto set = [&table](int from, int to) { table[from - kTableFirst] = static_cast<uint8_t>(to); };
  set(0x81, 0x9A);  // u diaeresis
  set(0x82, 'E');   // e acute
  set(0x83, 'A');   // a circumflex
  set(0x84, 0x8E);  // a diaeresis
  set(0x85, 'A');   // a grave
  set(0x86, 0x8F);  // a ring
  set(0x87, 0x80);  // c cedilla
  set(0x88, 'E');
  set(0x89, 'E');
  set(0x8A, 'E');
  set(0x8B, 'I');
  set(0x8C, 'I');
  set(0x8D, 'I');
  set(0x91, 0x92);  // ae
  set(0x93, 'O');
  set(0x94, 0x99);  // o diaeresis
  set(0x95, 'O');
  set(0x96, 'U');
  set(0x97, 'U');
  set(0x98, 'Y');  // y diaeresis
  set(0xA0, 'A');
  set(0xA1, 'I');
  set(0xA2, 'O');
  set(0xA3, 'U');
  set(0xA4, 0xA5);  // n tilde
  return table;
}

inline constexpr auto kUpperTable = makeUpperTable();

}  // namespace cp437_detail

// The upper-case form of one code page 437 character.
constexpr char upperCaseCp437(char c) {
  const auto byte = static_cast<uint8_t>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - ('a' - 'A'));
  if (byte >= cp437_detail::kTableFirst && byte <= cp437_detail::kTableLast)
    return static_cast<char>(cp437_detail::kUpperTable[byte - cp437_detail::kTableFirst]);
  return c;
}

// The text with every character upper-cased as above.
inline ShortText upperCaseCp437(std::string_view text) {
  std::string result(text.substr(0, ShortText::kMaxLength));
  for (char& c : result) c = upperCaseCp437(c);
  return ShortText(result);
}

}  // namespace kelto

#endif  // KELTO_SHARED_CP437_H_

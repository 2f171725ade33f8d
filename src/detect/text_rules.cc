#include "detect/text_rules.h"

#include <cstdint>

namespace kelto {

int textPos(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  const size_t at = text.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool containsText(std::string_view text, std::string_view needle) {
  return textPos(needle, text) != 0;
}

ShortText cutText(std::string_view text, int column, int count) {
  if (column < 1) column = 1;
  if (count <= 0) return ShortText();
  const size_t start = static_cast<size_t>(column - 1);
  if (start >= text.size()) return ShortText();
  return ShortText(text.substr(start, static_cast<size_t>(count)));
}

std::string_view trimControls(std::string_view text) {
  auto isControl = [](char c) { return static_cast<uint8_t>(c) <= 32; };
  while (!text.empty() && isControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isControl(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace kelto

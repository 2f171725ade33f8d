/*
 * Finds and cuts text by 1-based columns, so that a position minus a column gives a length.
 */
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
  // Without this test a negative count would become a huge size_t and cut to the end.
  if (count <= 0) return ShortText();
  const size_t start = static_cast<size_t>(column - 1);
  if (start >= text.size()) return ShortText();
  return ShortText(text.substr(start, static_cast<size_t>(count)));
}

}  // namespace kelto

// Trimming as the whole program does it: every character up to code 32
// (blanks and control characters) is removed from both ends.
#ifndef KELTO_SHARED_TRIM_H_
#define KELTO_SHARED_TRIM_H_

#include <string_view>

namespace kelto {

constexpr std::string_view trimBlanksAndControls(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32) ++first;
  size_t last = text.size();
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

}  // namespace kelto

#endif  // KELTO_SHARED_TRIM_H_

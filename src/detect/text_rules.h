// Small text operations of the log scanner and the control lists, with the
// counting conventions of the BBS's own tools: 1-based columns and
// positions, 0 for "not found".
#ifndef KELTO_DETECT_TEXT_RULES_H_
#define KELTO_DETECT_TEXT_RULES_H_

#include <cstddef>
#include <string_view>

#include "shared/short_text.h"
#include "shared/trim.h"

namespace kelto {

// 1-based position of the first `needle` in `text`; 0 when it does not occur
// or `needle` is empty.
int textPos(std::string_view needle, std::string_view text);

// True when `needle` is not empty and occurs in `text` (case-sensitive).
bool containsText(std::string_view text, std::string_view needle);

// The characters from column `column` (a column below 1 counts as 1), at
// most `count` of them; none when count is 0 or less or the column lies past
// the end.
ShortText cutText(std::string_view text, int column, int count);

}  // namespace kelto

#endif  // KELTO_DETECT_TEXT_RULES_H_

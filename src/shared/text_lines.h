// Line-by-line reading of a small text file, as a DOS program reads one.
#ifndef KELTO_SHARED_TEXT_LINES_H_
#define KELTO_SHARED_TEXT_LINES_H_

#include <functional>

#include "platform/platform.h"
#include "shared/short_text.h"

namespace kelto {

// Reads the open file from its current position to its end and hands each
// line to `onLine`. A line ends at CR LF, CR or LF; a 1Ah character ends the
// text; a last line without an end counts when it holds anything. A line
// longer than 255 characters is cut to 255 and the rest of it is skipped.
// Returns the code of a failed read (the lines before it have been handed
// on).
Status forEachTextLine(Files& files, FileHandle handle,
                       const std::function<void(const ShortText&)>& onLine);
// The same, telling each line whether it was cut.
Status forEachTextLine(Files& files, FileHandle handle,
                       const std::function<void(const ShortText&, bool cut)>& onLine);

}  // namespace kelto

#endif  // KELTO_SHARED_TEXT_LINES_H_

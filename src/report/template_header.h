// The header commands of a report template, read ahead of the report.
//
// The start-up and the test-mode checks read them to tell the sysop when the
// template sends the report elsewhere than the settings say (a %T line in
// place of SYSOP or MSGTO, a %D line in place of FROMNODE), and whether it
// gives an origin address of its own.
#ifndef KELTO_REPORT_TEMPLATE_HEADER_H_
#define KELTO_REPORT_TEMPLATE_HEADER_H_

#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "shared/short_text.h"

namespace kelto {

// The last value of each header command that changes where a report goes;
// empty when the template has no such line. A value is the line from its
// third character on, as it stands.
struct TemplateHeader {
  std::optional<ShortText> toName;       // %T
  std::optional<ShortText> destination;  // %O
  std::optional<ShortText> origin;       // %D
};

// The command letter of a header command line (upper-cased: F, T, S, O, D,
// P or E), or 0 when the line is not one.
char headerCommandOf(std::string_view line);

// Reads the header commands of the template at `path`. A template that
// cannot be opened has none (the run says so where it opens it).
TemplateHeader readTemplateHeader(Files& files, std::string_view path);

}  // namespace kelto

#endif  // KELTO_REPORT_TEMPLATE_HEADER_H_

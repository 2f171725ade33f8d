/*
 * Reads a template ahead of the report to learn where its header lines send it. Each line goes
 * through headerCommandOf, and a later %T, %O or %D overwrites an earlier one.
 */
#include "report/template_header.h"

#include "shared/line_reader.h"

namespace kelto {

char headerCommandOf(std::string_view line) {
  if (line.size() < 2 || line[0] != '%') return 0;
  // Only the ASCII letters name a command: "%\x82" (e acute) is text, not %E.
  char letter = line[1];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  constexpr std::string_view kCommands = "FTSODPE";
  return kCommands.find(letter) == std::string_view::npos ? 0 : letter;
}

TemplateHeader readTemplateHeader(Files& files, std::string_view path) {
  TemplateHeader header;
  LineReader reader(files);
  if (!reader.open(path)) return header;
  for (ShortText line = reader.nextLine(); reader.hasText(); line = reader.nextLine()) {
    // The min keeps substr in range for a line shorter than two characters; "%T" alone yields an
    // empty but present value.
    const ShortText value(line.view().substr(std::min<size_t>(2, line.length())));
    switch (headerCommandOf(line.view())) {
      case 'T': header.toName = value; break;
      case 'O': header.destination = value; break;
      case 'D': header.origin = value; break;
      default: break;
    }
  }
  reader.close();
  return header;
}

}  // namespace kelto

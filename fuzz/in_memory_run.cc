/*
 * Plays a text of parts over files held in memory. playInput cuts the input at its headers, and a
 * part either changes the files, changes the setup that later runs use, or starts a run through
 * runKeltoInMemory. One MemoryFiles object serves the whole input, so what a run writes is there
 * for the next, while the system, screen and keyboard are new for each run.
 */
#include "in_memory_run.h"

#include <charconv>

#include "detect/backward_reader.h"
#include "run/run_driver.h"
#include "shared/shared_file.h"

namespace kelto::fuzz {
namespace {

// The lines of `text`, each without its LF and a CR before it.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // An LF at the very end adds no empty line, but one in the middle does: "a\n\nb\n" gives "a",
    // "" and "b".
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// Makes `path` and every directory above it.
void makeDirectories(testing::MemoryFiles& files, std::string_view path) {
  // "C:\RA\" is made as "C:", "C:\RA" and the whole path, parents first; a failure on one step
  // does not stop the others.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      files.makeDirectory(path.substr(0, i)).ignore();
    }
  }
}

// A file part: "PATH" or "PATH @N".
void writeFilePart(std::string_view name, std::string_view content, testing::MemoryFiles& files) {
  size_t offset = 0;
  bool placed = false;
  if (const size_t at = name.rfind(" @"); at != std::string_view::npos) {
    const std::string_view digits = name.substr(at + 2);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
    // Only a whole decimal number within the limit counts as an offset. With "A @12x" or "A
    // @70000" the suffix stays in the name and the content becomes that whole file.
    placed = error == std::errc() && end == digits.data() + digits.size() && offset <= kMaxOffset;
    if (placed) name = name.substr(0, at);
  }
  if (name.empty()) return;
  std::string& bytes = files.contents[std::string(name)];
  if (!placed) {
    bytes = std::string(content);
    return;
  }
  // The file only grows here, so bytes around the patch stay: two bytes at 5 in a 3-byte file make
  // it 7 long, with zeros at 3 and 4.
  if (bytes.size() < offset + content.size()) bytes.resize(offset + content.size(), '\0');
  bytes.replace(offset, content.size(), content);
}

}  // namespace

void RunSetup::setUp(testing::FakeSystem& system) const {
  system.setProgramPath(kProgramPath);
  system.advanceMs(static_cast<uint64_t>(number) * 60000);
  for (const auto& [name, value] : environment) system.setEnv(name, value);
}

RunOutcome runKeltoInMemory(const RunSetup& setup, testing::MemoryFiles& files) {
  MemoryPlatform process(files, setup.keys);
  setup.setUp(process.system);

  // A new process starts with no pending file or reader error and the
  // default open mode.
  takeReaderError();
  clearFileError();
  setOpenMode(ModeReadWriteDenyNone);

  // The exit code stays 0 when runKelto returns instead of throwing ProcessExit.
  RunOutcome outcome;
  try {
    runKelto(process.platform, setup.words);
  } catch (const testing::ProcessExit& exit) {
    outcome.exitCode = exit.code;
  }
  // The files outlive this run, so handles left open would otherwise reach the next one.
  files.closeAll();
  outcome.screen = process.screen.texts();
  return outcome;
}

void playInput(std::string_view input, testing::MemoryFiles& files,
               const std::function<void(const RunSetup&, const RunOutcome&)>& afterRun) {
  constexpr size_t npos = std::string_view::npos;
  const std::string separator = "\n" + std::string(kPartHeader);
  files.contents[std::string(kProgramPath)] = "";
  RunSetup setup;
  setup.environment.emplace_back("RA", "C:\\RA");
  size_t runs = 0;
  auto run = [&](std::string_view words) {
    // Further RUN parts are skipped, but the other parts after them still take effect.
    if (runs == kMaxRuns) return;
    setup.number = runs++;
    setup.words = linesOf(words);
    afterRun(setup, runKeltoInMemory(setup, files));
  };

  size_t header = npos;
  if (input.substr(0, kPartHeader.size()) == kPartHeader) {
    header = 0;
  } else if (const size_t found = input.find(separator); found != npos) {
    header = found + 1;
  }
  while (header != npos) {
    const size_t nameStart = header + kPartHeader.size();
    const size_t lineEnd = input.find('\n', nameStart);
    std::string_view name = input.substr(nameStart, lineEnd == npos ? npos : lineEnd - nameStart);
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    std::string_view content;
    size_t next = npos;
    if (lineEnd != npos) {
      // The header's own LF may already be the one in front of the next
      // header: the content is then empty.
      next = input.find(separator, lineEnd);
      if (next != lineEnd) {
        // The LF before the next header is left out: in "~~~ A\nxy\n~~~ B" lineEnd is 5 and next
        // is 8, which gives the two bytes "xy".
        content = input.substr(lineEnd + 1, next == npos ? npos : next - lineEnd - 1);
      }
    }
    if (name == "RUN") {
      run(content);
    } else if (name == "ENV") {
      for (const std::string& line : linesOf(content)) {
        const size_t equals = line.find('=');
        // The first equals sign splits the line, so a value may hold more of them; a line without
        // one is skipped.
        if (equals != std::string::npos) {
          setup.environment.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
      }
    } else if (name == "KEYS") {
      setup.keys = std::string(content);
    } else if (name == "NAMED-WORK-FILES") {
      files.namedWorkFiles = true;
    } else if (!name.empty() && (name.back() == '\\' || name.back() == '/')) {
      makeDirectories(files, name);
    } else {
      writeFilePart(name, content, files);
    }
    header = next == npos ? npos : next + 1;
  }
  if (runs == 0) run("");
}

// The leading LF keeps an LF at the end of the previous content intact. Content with a line that
// begins with the header mark would be split when played.
std::string part(std::string_view name, std::string_view content) {
  std::string text = "\n";
  text += kPartHeader;
  text += name;
  text += '\n';
  text += content;
  return text;
}

}  // namespace kelto::fuzz

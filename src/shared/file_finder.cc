/*
 * Runs one directory search over the Files service. findFirst expands and splits the pattern and
 * starts the search; it and findNext both end in takeEntry, which decides what becomes the current
 * entry. status_ governs the rest: the found... accessors give entry data only while it is 0.
 */
#include "shared/file_finder.h"

#include <string>
#include <vector>

namespace kelto {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// True for a path that names its own starting point: a host path ("/..."),
// a DOS path with a drive ("C:..."), or a rooted DOS path ("\...").
bool isAbsolute(std::string_view path) {
  if (!path.empty() && isSeparator(path[0])) return true;
  return path.size() >= 2 && path[1] == ':';
}

// Resolves "." and ".." components; keeps the root (a leading separator or a
// drive) and the separator style of the text.
std::string normalize(std::string_view path) {
  std::string root;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') {
    root.assign(path.substr(0, 2));
    i = 2;
  }
  char separator = '\\';
  for (char c : path)
    if (isSeparator(c)) {
      separator = c;
      break;
    }
  // A drive without a root stays that way: "C:FOO" is not turned into "C:\FOO".
  if (i < path.size() && isSeparator(path[i])) {
    root += path[i];
    ++i;
  }
  std::vector<std::string_view> parts;
  // The parts are views into `path`. The "<=" allows a last, empty component after a trailing
  // separator; it is dropped below, and i = end + 1 then ends the loop.
  while (i <= path.size()) {
    size_t end = i;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      // A ".." at the top has nothing to remove and is ignored: "C:\..\A" gives "C:\A".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += separator;
    out += parts[k];
  }
  // Keep a trailing separator (a pattern that names a directory).
  if (!path.empty() && isSeparator(path.back()) && !parts.empty()) out += separator;
  return out;
}

}  // namespace

void FileFinder::findFirst(std::string_view pattern) {
  std::string full = isAbsolute(pattern) ? std::string(pattern)
                                         : files_.currentDirectory() + std::string(pattern);
  full = normalize(full);

  size_t slash = full.find_last_of("\\/");
  // Without a separator the directory is just the drive, if there is one: in "C:*.MSG" the name
  // starts at index 2.
  size_t nameStart = slash == std::string::npos ? (full.size() >= 2 && full[1] == ':' ? 2 : 0)
                                                : slash + 1;
  directory_ = ShortText(std::string_view(full).substr(0, nameStart));
  directoryLength_ = nameStart;
  std::string_view file = std::string_view(full).substr(nameStart);
  // The first dot splits the name: "KELTO.CFG.BAK" gives "KELTO" and ".CFG". These shortened parts
  // serve the accessors only; the search itself gets the full pattern.
  size_t dot = file.find('.');
  name_ = ShortText(file.substr(0, dot)).cut(8);
  extension_ = dot == std::string_view::npos ? ShortText() : ShortText(file.substr(dot)).cut(4);

  state_ = FindState();
  current_ = DirEntry();
  status_ = files_.findFirst(full, kSearchAttributes, &state_).code();
  takeEntry();
}

void FileFinder::findNext() {
  current_ = DirEntry();
  status_ = files_.findNext(&state_).code();
  takeEntry();
}

void FileFinder::takeEntry() {
  while (status_ == 0) {
    const DirEntry* entry = state_.current();
    if (entry == nullptr) {
      // A search that reports success without an entry is turned into its end, so found() never
      // holds with nothing current.
      status_ = errc::kNoMoreFiles;
      return;
    }
    // The uncut length is compared, because directory_ may itself have been shortened. A
    // 250-character directory and an 8-character name make 258, so that entry is skipped.
    if (directoryLength_ + entry->name.size() <= ShortText::kMaxLength) {
      current_ = *entry;
      return;
    }
    status_ = files_.findNext(&state_).code();
  }
}

ShortText FileFinder::foundName() const { return found() ? ShortText(current_.name) : ShortText(); }

ShortText FileFinder::foundPath() const {
  return found() ? directory_ + foundName().view() : ShortText();
}

uint32_t FileFinder::foundSize() const { return found() ? current_.size : 0; }
uint8_t FileFinder::foundAttributes() const { return found() ? current_.attributes : 0; }
uint32_t FileFinder::foundDateTime() const { return found() ? current_.packedDateTime : 0; }

}  // namespace kelto

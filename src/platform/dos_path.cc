/*
 * Works on DOS path text; only the drive lookup reaches outside it, to the environment.
 * hostPathText sends what follows a drive letter through pathComponents, which settles the dots,
 * and joins the names to the mapped root. Wildcard matching splits name and pattern alike and
 * compares the halves, with one ASCII case fold behind every comparison.
 */
#include "platform/dos_path.h"

#include <cstdlib>
#include <vector>

namespace kelto {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches one part (base or extension) of an 8.3 name.
bool matchesPart(std::string_view text, std::string_view pattern) {
  size_t t = 0;
  for (char p : pattern) {
    // The rest of the pattern part is ignored: "A*B" matches "axyz".
    if (p == '*') return true;
    if (p == '?') {
      if (t < text.size()) ++t;
      continue;
    }
    if (t >= text.size() || lowerAscii(text[t]) != lowerAscii(p)) return false;
    ++t;
  }
  return t == text.size();
}

// Text without a dot has an empty extension, so "README" matches "README."; "a.b.c" splits into
// "a.b" and "c".
void splitAtLastDot(std::string_view text, std::string_view* base, std::string_view* ext) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    *base = text;
    *ext = {};
  } else {
    *base = text.substr(0, dot);
    *ext = text.substr(dot + 1);
  }
}

}  // namespace

DriveLookup environmentDrives() {
  return [](char drive) -> std::string {
    std::string name = "KELTO_DRIVE_";
    name += drive;
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
  };
}

Result<std::string> hostPathText(std::string_view path, const DriveLookup& drives) {
  // A NUL byte would end the path where the system reads it and name some
  // other file: such a path names none.
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return Status(errc::kPathNotFound);
  }
  std::string out;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return Status(errc::kInvalidDrive);
    std::string root = drives ? drives(letter) : std::string();
    if (root.empty()) return Status(errc::kPathNotFound);
    out = root;
    // The empty root was turned away above, so back() has a character to read.
    if (out.back() != '/') out += '/';
    // As in DOS, ".." climbs no higher than the drive's root.
    const std::vector<std::string_view> parts = pathComponents(path.substr(2), "\\/");
    // pathComponents drops a closing separator, so it is noted here: with C mapped to /srv/c,
    // "C:\RA\" gives "/srv/c/RA/".
    bool endsInSeparator = path.back() == '\\' || path.back() == '/';
    for (size_t i = 0; i < parts.size(); ++i) {
      out += parts[i];
      if (i + 1 < parts.size() || endsInSeparator) out += '/';
    }
    return out;
  }
  // Without a drive, dots and doubled separators stay as they are.
  for (char c : path) out += (c == '\\') ? '/' : c;
  return out;
}

// The parts are views into `path`, whose text must outlive them.
std::vector<std::string_view> pathComponents(std::string_view path, std::string_view separators) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t cut = path.find_first_of(separators);
    const std::string_view part = path.substr(0, cut);
    // The last part needs its own case: npos + 1 wraps to 0, and the loop would take the same text
    // forever.
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing before it is dropped: "..\A\..\B" leaves only "B".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

bool matchesDosPattern(std::string_view name, std::string_view pattern) {
  std::string_view nameBase, nameExt, patternBase, patternExt;
  splitAtLastDot(name, &nameBase, &nameExt);
  splitAtLastDot(pattern, &patternBase, &patternExt);
  return matchesPart(nameBase, patternBase) && matchesPart(nameExt, patternExt);
}

bool hasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // The size test must come first, or the subtraction would wrap.
  return text.size() >= suffix.size() &&
         equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool isNulDevice(std::string_view name) { return equalsIgnoringCase(name, "NUL"); }

std::string uniqueDosName(uint64_t& state) {
  // The state moves on here, so the caller must keep it between calls; equal states give equal
  // names.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  uint64_t bits = z ^ (z >> 31);
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(8, '0');
  for (char& c : name) {
    // The lowest base-36 digit comes first: 37 would give "11000000".
    c = kDigits[bits % 36];
    bits /= 36;
  }
  return name;
}

std::string namePrefix(std::string_view directory) {
  std::string prefix(directory);
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') {
    // "/srv/a" gets "/", while "RA" and the mixed "a/b\c" get a backslash.
    bool hostStyle = prefix.find('/') != std::string::npos &&
                     prefix.find('\\') == std::string::npos;
    prefix += hostStyle ? '/' : '\\';
  }
  return prefix;
}

}  // namespace kelto

// FileFinder: one directory search in progress (DOS find first / find next).
//
//   FileFinder finder(files);
//   for (finder.findFirst(pattern); finder.found(); finder.findNext())
//     use(finder.foundPath());
//
// Only ordinary files are found (read-only and archive entries; no hidden,
// system or directory entries). An entry whose full path would not fit in
// 255 characters is passed over: a cut path would name another file.
#ifndef KELTO_SHARED_FILE_FINDER_H_
#define KELTO_SHARED_FILE_FINDER_H_

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "shared/short_text.h"

namespace kelto {

class FileFinder {
 public:
  // Attribute mask of the search: read-only and archive.
  static constexpr uint8_t kSearchAttributes = 0x21;

  explicit FileFinder(Files& files) : files_(files) {}

  // Expands `pattern` to a full path (relative patterns are taken from the
  // current directory, "." and ".." resolved), keeps its directory, name and
  // extension parts and starts the search. The status is the search's code.
  void findFirst(std::string_view pattern);
  // Continues the search; the status is its code (18 when no more entries).
  void findNext();

  // True when an entry is current (status 0).
  bool found() const { return status_ == 0; }
  // The code of the last search step; 1 before any search.
  uint16_t status() const { return status_; }

  // The current entry's name; empty when nothing is current.
  ShortText foundName() const;
  // The directory part of the expanded pattern followed by foundName.
  ShortText foundPath() const;
  // The current entry's size, attributes and packed date-time (0 when none).
  uint32_t foundSize() const;
  uint8_t foundAttributes() const;
  uint32_t foundDateTime() const;

  // The parts of the expanded pattern: directory (ending in a separator),
  // name (at most 8 characters) and extension (at most 4, dot included).
  const ShortText& directoryPart() const { return directory_; }
  const ShortText& namePart() const { return name_; }
  const ShortText& extensionPart() const { return extension_; }

 private:
  Files& files_;
  FindState state_;
  DirEntry current_;
  ShortText directory_;
  ShortText name_;
  ShortText extension_;
  uint16_t status_ = 1;
  size_t directoryLength_ = 0;  // of the expanded directory, before any cut

  // Makes the entry the search stands on current, passing over those whose
  // path does not fit.
  void takeEntry();
};

}  // namespace kelto

#endif  // KELTO_SHARED_FILE_FINDER_H_

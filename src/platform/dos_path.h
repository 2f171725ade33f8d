// DOS path text on a Linux host: drive mapping and 8.3 wildcard matching.
//
// These are pure functions over text; PosixFiles uses them before it looks
// at the disk (case-blind matching of existing names happens there).
#ifndef KELTO_PLATFORM_DOS_PATH_H_
#define KELTO_PLATFORM_DOS_PATH_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace kelto {

// Gives the host directory a drive letter (upper case 'A'-'Z') maps to, or
// empty text when the drive is not mapped.
using DriveLookup = std::function<std::string(char drive)>;

// The drive lookup of the running program: KELTO_DRIVE_X from the
// environment, read at each call.
DriveLookup environmentDrives();

// Turns path text into host path text, without touching the disk:
// backslashes become "/", and a leading drive "X:" is replaced by the
// directory the lookup names for X ("C:\RA\RA.LOG" with C mapped to
// /srv/bbs/c gives "/srv/bbs/c/RA/RA.LOG"; "C:RA.LOG" is taken from the
// drive's root, since Kelto keeps no current directory per drive; "." and
// ".." are resolved there and, as in DOS, never climb above the drive's
// root). Other paths pass unchanged apart from the separators. Fails with 3 for an
// unmapped drive, an empty path or one that holds a NUL byte, 15 for a drive
// that is not a letter.
Result<std::string> hostPathText(std::string_view path, const DriveLookup& drives);

// The names of `path` between any of `separators`: empty names and "."
// dropped, each ".." taking away the name before it (never climbing above
// the first, as DOS never climbs above a drive's root).
std::vector<std::string_view> pathComponents(std::string_view path, std::string_view separators);

// True when `name` matches the DOS wildcard pattern `pattern`, compared
// case-insensitively (ASCII letters), in 8.3 style: name and pattern are each
// split at their last dot into a base and an extension and the two parts are
// matched separately; "*" matches the rest of its part, "?" one character or
// nothing at the end of the part. So "*.MSG" matches "5.msg", "*.*" matches
// every name, "*" only names without an extension, "KELTO.LOG" only
// "kelto.log" in any case.
bool matchesDosPattern(std::string_view name, std::string_view pattern);

// True when the text holds a DOS wildcard (* or ?).
bool hasWildcards(std::string_view text);

// Case-insensitive equality of ASCII letters; other bytes must be equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// Eight lower-case letters and digits, like a DOS-made unique name, from
// the next number of the random sequence `state` holds (splitmix64; the
// caller seeds it once with something of its process and time).
std::string uniqueDosName(uint64_t& state);

// How a name in `directory` is written the caller's way: the directory text
// with a separator of its own kind ("/" for a host path written with "/"
// alone, else "\\") where it needs one; empty text stays empty.
std::string namePrefix(std::string_view directory);

// True when `name` is the device name NUL in any case.
bool isNulDevice(std::string_view name);

}  // namespace kelto

#endif  // KELTO_PLATFORM_DOS_PATH_H_

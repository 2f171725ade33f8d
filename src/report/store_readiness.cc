/*
 * Judges whether the store named by an area identifier can take a report, and words the reason
 * when it cannot or when an open or save has failed. Readiness goes in stages: letter, board and
 * path length, then a read-only open, a lock and two checks of the records, and last a trial of
 * write access, made only when the stages before it found no problem. The result carries a
 * problem, or else a note that hinders nothing; with both empty there is nothing to tell. A Hudson
 * directory without a base leaves these stages early, because the first report can create the
 * base. The report's length is tested by a function of its own.
 */
#include "report/store_readiness.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "msgbase/hudson/hudson_base.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/message_base.h"
#include "msgbase/message_base_check.h"
#include "msgbase/netmail/fido_msg_dir.h"
#include "shared/failure_reason.h"
#include "shared/shared_file.h"
#include "shared/text_helpers.h"

namespace kelto {
namespace {

constexpr size_t kBoardDigits = 3;

// Both cases of a letter give the same store. The zero character for an empty identifier belongs
// to no store, so the callers' switches and tests treat it as an unknown type.
char storeLetter(const ShortText& areaId) {
  if (areaId.empty()) return '\0';
  const char c = areaId[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The area path after the type letter.
std::string_view areaPath(const ShortText& areaId) {
  // Capping the start at the length keeps substr from throwing on an empty identifier.
  return areaId.view().substr(std::min<size_t>(1, areaId.length()));
}

// The Hudson directory, after the board number, ending in a separator.
ShortText hudsonDirectory(const ShortText& areaId) {
  const std::string_view path = areaPath(areaId);
  // The digits are cut by count, not by looking at them: 200D:\MSG gives D:\MSG. A path shorter
  // than the board gives an empty rest.
  return withBackslash(path.substr(std::min(kBoardDigits, path.size())));
}

ShortText netmailDirectory(const ShortText& areaId) { return withBackslash(areaPath(areaId)); }

std::string unknownType(const ShortText& areaId) {
  return "unknown message base type \"" + std::string(areaId.view().substr(0, 1)) +
         "\" (BASETYPE is H for a Hudson base, J for a JAM area)";
}

// The number told is the one for this letter, so for Hudson it leaves out the three board digits
// that the sysop does not see as part of the path.
std::string areaTooLong(const ShortText& areaId) {
  return "the path of the message base is longer than " +
         std::to_string(maxStorePathLength(storeLetter(areaId))) +
         " characters: a longer one would name some other place";
}

std::string jamOpenReason(Files& files, const ShortText& areaId, uint16_t code) {
  const ShortText base(areaPath(areaId));
  const ShortText header = base + ".JHR";
  switch (code) {
    case errc::kFileNotFound:
    case errc::kPathNotFound:
      // The open reports only that something was not found, so each file is looked for to name the
      // missing one. If all three exist by now, the general wording of the code is all that can be
      // said.
      if (!fileExists(files, header)) {
        return failureReason(files, header, "the JAM area does not exist (" + header.str() + ")");
      }
      for (const char* extension : {".JDT", ".JDX"}) {
        const ShortText file = base + extension;
        if (!fileExists(files, file)) {
          return failureReason(files, file,
                               "the JAM area is incomplete (" + file.str() + " is missing)");
        }
      }
      break;
    case errc::kReadPastEnd:
      return failureReason(files, header,
                           "not a JAM area (" + header.str() + " is shorter than its header)");
    case JamBase::kBadRecord:
      return failureReason(files, header,
                           "not a JAM area (" + header.str() + " has no JAM signature)");
    case JamBase::kLockFailed:
      return failureReason(files, header, failureWords(errc::kLockViolation));
    default: break;
  }
  return failureReason(files, header, code);
}

std::string hudsonReason(Files& files, const ShortText& areaId, StoreStep step, uint16_t code) {
  const ShortText directory = hudsonDirectory(areaId);
  switch (code) {
    case hudson::kInconsistent:
      return failureReason(files, directory,
                           "inconsistent base (counters disagree with the records)");
    case hudson::kBadBoard: return std::string(kHudsonBoardRule);
    case hudson::kNumbersExhausted:
      return failureReason(files, directory, "the base has no message number left");
    // 65535 is the largest value of a 16-bit counter; one more message would turn it to 0.
    case hudson::kCounterFull:
      return failureReason(files, directory,
                           "MSGINFO.BBS counts 65535 messages (in all or on this board): "
                           "the base is full");
    case hudson::kTextFileFull: return failureReason(files, directory, "MSGTXT.BBS is full");
    case hudson::kInfoReadFailed:
      // After the open, the same code falls through to its general wording, since the base was
      // already there.
      if (step == StoreStep::kOpen) {
        return failureReason(files, directory,
                             "the base cannot be made, or MSGINFO.BBS cannot be read");
      }
      break;
    case hudson::kLockFailed:
      return failureReason(files, directory, failureWords(errc::kLockViolation));
    default: break;
  }
  return failureReason(files, directory, code);
}

std::string netmailReason(Files& files, const ShortText& areaId, StoreStep step, uint16_t code) {
  const ShortText directory = netmailDirectory(areaId);
  if (step == StoreStep::kOpen && code == FidoMsgDir::kNoDirectory) {
    return failureReason(files, directory, "the netmail directory does not exist");
  }
  // Only while storing do these codes stand for a lack of message numbers or of room; at the open
  // they are worded as they are.
  if (step == StoreStep::kSave) {
    switch (code) {
      case errc::kAccessDenied:
        return failureReason(files, directory, "no free message number could be taken");
      case errc::kNotEnoughMemory:
        return failureReason(files, directory, "the report is too long for a netmail message");
      default: break;
    }
  }
  return failureReason(files, directory, code);
}

// Where a failure or a problem of the store is said to be.
ShortText storePath(const ShortText& areaId) {
  switch (storeLetter(areaId)) {
    case 'H': return hudsonDirectory(areaId);
    case 'F': return netmailDirectory(areaId);
    default: return ShortText(areaPath(areaId));
  }
}

// The directory above `dir` (which ends in a separator), with its
// separator: the current directory above a relative name, none above the
// root of a drive or of the host.
ShortText parentDirectory(const ShortText& dir) {
  const std::string_view path = dir.view().substr(0, dir.length() - 1);
  const size_t cut = path.find_last_of("\\/");
  if (cut != std::string_view::npos) return ShortText(path.substr(0, cut + 1));
  if (path.empty() || path.back() == ':') return {};
  return ".\\";
}

// A Hudson directory without a base: the first report makes an empty base
// there, and the directory first when it is missing, so the directory, or
// the nearest one above it that exists, must take new entries.
StoreReadiness firstHudsonBase(Files& files, const ShortText& directory) {
  ShortText existing = directory;
  while (!fileExists(files, existing + "NUL")) {
    const ShortText name(existing.view().substr(0, existing.length() - 1));
    // The name without its separator finds a plain file that stands where a directory is needed.
    // Climbing past it would end at a writable directory and promise a base that cannot be made.
    if (fileExists(files, name)) {
      return {failureReason(files, name,
                            "no base yet, and it cannot be made: " + name.str() +
                                " is a file, not a directory")};
    }
    const ShortText parent = parentDirectory(existing);
    if (parent.empty() || parent == existing) {
      return {failureReason(files, directory, "no base yet, and its directory cannot be made")};
    }
    existing = parent;
  }
  const Status writable = files.checkWritable(existing);
  if (!writable.ok()) {
    return {failureReason(files, existing,
                          "no base yet, and it cannot be made: the directory cannot be written (" +
                              failureWords(writable.code()) + ")")};
  }
  // The empty first field means no problem; the text is only a note, so a missing base does not
  // count as a failure.
  return {{}, "no base yet: the first report creates it"};
}

// Why the read-only open of the store failed.
std::string openFailure(Files& files, const ShortText& areaId, MessageBase& base, uint16_t code) {
  // Only the Hudson branch asks the base object for its own account of what it could not read, so
  // the object must still exist when this is called.
  if (storeLetter(areaId) != 'H') {
    return storeFailureReason(files, areaId, StoreStep::kOpen, code);
  }
  const ShortText directory = hudsonDirectory(areaId);
  const ShortText problem = base.readProblem();
  if (code == errc::kFileNotFound || code == hudson::kInfoReadFailed) {
    return failureReason(files, directory, "inconsistent base (" + problem.str() + ")");
  }
  return failureReason(files, directory, code);
}

// The store's problems as /T tells them. It fails where a save refuses
// (the save's check, `forSave`, found what no save mends), with the first
// problem of the whole check that no save mends and the number of the
// others; otherwise a note names what the next save mends, or the problems
// that hinder no save.
StoreReadiness judge(Files& files, const ShortText& areaId, const CheckProblems& problems,
                     const CheckProblems& forSave) {
  // The first text comes from the whole check, the second from the narrower check that a save
  // makes; an empty text means that it found nothing beyond mending.
  const std::string refusal = refusalText(problems);
  const std::string saveRefusal = refusalText(forSave);
  if (!saveRefusal.empty()) {
    // The save's check decides, but the whole check's text is preferred because it also counts the
    // other problems. The save's own text stands in when the whole check has none.
    return {failureReason(files, storePath(areaId), refusal.empty() ? saveRefusal : refusal)};
  }
  if (problems.empty()) return {};
  // From here on a save would go through, so whatever is left becomes a note and the problem stays
  // empty.
  if (!refusal.empty()) {
    return {{}, "keltomsg check tells damage that hinders no save: " + refusal};
  }
  // No problem left is beyond mending by a refusal, so the first one that a save mends is told,
  // even when others come before it in the list.
  const auto mended = std::find_if(problems.begin(), problems.end(),
                                   [](const CheckProblem& problem) { return problem.mendable(); });
  if (mended == problems.end()) {
    return {{},
            "keltomsg check tells " + counted(problems.size(), "problem", "problems").str() +
                " that hinder no save: " + problems.front().record.str() + ": " +
                problems.front().what.str()};
  }
  const CheckProblem& told = *mended;
  std::string others;
  // The one told is not counted again: three problems give "and 2 more".
  if (problems.size() > 1) {
    others = " (and " + std::to_string(problems.size() - 1) +
             " more; keltomsg check lists them all)";
  }
  return {{},
          "the next save mends what an interrupted save left: " + told.record.str() + " " +
              told.what.str() + others};
}

// Whether a save could write the Hudson or JAM files as it writes them:
// each file there opened for writing (and closed at once, untouched), and
// the directory taking new files (the JAM spill file, ECHOMAIL.BBS).
std::string saveWriteProblem(Files& files, const ShortText& areaId) {
  const bool hudsonStore = storeLetter(areaId) == 'H';
  std::vector<ShortText> paths;
  ShortText directory;
  if (hudsonStore) {
    directory = hudsonDirectory(areaId);
    for (const char* name : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS",
                             "MSGTXT.BBS", "ECHOMAIL.BBS"}) {
      paths.push_back(directory + name);
    }
  } else {
    const ShortText base(areaPath(areaId));
    for (const char* extension : {".JHR", ".JDT", ".JDX", ".JLR"})
      paths.push_back(base + extension);
    // The base path ends in a file name, so the directory is what stands before it: C:\JAM\AREA
    // gives C:\JAM\. A bare AREA gives an empty directory, which is tested below as the current
    // one.
    const size_t end = base.view().find_last_of("\\/");
    directory = end == std::string_view::npos ? ShortText()
                                              : ShortText(base.view().substr(0, end + 1));
  }
  for (const ShortText& path : paths) {
    // The mode asks for write access but shares the file with others, so that the trial does not
    // shut out programs using the base at that moment.
    Result<FileHandle> opened = files.open(path, kModeReadWriteDenyNone);
    if (opened.ok()) {
      files.close(*opened).ignore();
      continue;
    }
    // Only a missing file is passed over; a missing path or a denied access is still a problem.
    // Whether a missing file can be made is settled by the directory test below.
    if (opened.code() == errc::kFileNotFound) continue;  // made when first needed
    return failureReason(files, path,
                         "the file cannot be written (" + failureWords(opened.code()) + ")");
  }
  const Status writable = files.checkWritable(directory.empty() ? ShortText(".") : directory);
  if (!writable.ok()) {
    return failureReason(files, directory,
                         "the directory cannot take new files (" + failureWords(writable.code()) +
                             ")");
  }
  return {};
}

}  // namespace

// The common limit covers all that follows the type letter. For Hudson that includes the board, so
// the directory itself may have three characters less.
size_t maxStorePathLength(char letter) {
  const bool hudson = letter == 'H' || letter == 'h';
  return kMaxAreaPathLength - (hudson ? kBoardDigits : 0);
}

std::string storeFailureReason(Files& files, const ShortText& areaId, StoreStep step, uint16_t code,
                               std::string_view problem) {
  const char letter = storeLetter(areaId);
  // Each kind of store has its own code for a base it refuses as inconsistent, so the code is read
  // together with the letter; the same number may mean something else for another store.
  const bool refused = (letter == 'H' && code == hudson::kInconsistent) ||
                       (letter == 'J' && code == JamBase::kInconsistent);
  // The store's own description says more than the code, so it is taken first. Without one, the
  // code goes on to the general wording below.
  if (step == StoreStep::kOpen && refused && !problem.empty()) {
    return failureReason(files, storePath(areaId), problem);
  }
  // An invalid parameter can have other causes, so the length is measured before the path is
  // blamed. The 1 taken off is the type letter.
  if (step == StoreStep::kOpen && code == errc::kInvalidParameter &&
      areaId.length() - 1 > kMaxAreaPathLength) {
    return areaTooLong(areaId);
  }
  switch (storeLetter(areaId)) {
    case 'H':
      // Code 0 at the open of a known store means that the store object was not made, and leads to
      // the out-of-memory words after the switch.
      if (step == StoreStep::kOpen && code == 0) break;
      return hudsonReason(files, areaId, step, code);
    case 'J':
      if (step == StoreStep::kOpen && code == 0) break;
      if (step == StoreStep::kOpen) return jamOpenReason(files, areaId, code);
      // The three codes that follow concern what the header file holds or guards, so they name it;
      // other failures name the base path alone.
      if (code == JamBase::kLockFailed) {
        return failureReason(files, ShortText(areaPath(areaId)) + ".JHR",
                             failureWords(errc::kLockViolation));
      }
      if (code == JamBase::kNumbersExhausted) {
        return failureReason(files, ShortText(areaPath(areaId)) + ".JHR",
                             "the JAM area has no message number left");
      }
      if (code == JamBase::kCounterFull) {
        return failureReason(files, ShortText(areaPath(areaId)) + ".JHR",
                             "a counter of the JAM base header is at its limit (FFFFFFFFh)");
      }
      return failureReason(files, ShortText(areaPath(areaId)), code);
    case 'F':
      if (step == StoreStep::kOpen && code == 0) break;
      return netmailReason(files, areaId, step, code);
    default: return unknownType(areaId);
  }
  return failureWords(errc::kNotEnoughMemory);
}

std::string reportTooLongReason(uint64_t bytes, uint64_t limit) {
  return "the report is " + std::to_string(bytes) + " bytes long, and a message of this base " +
         "holds at most " + std::to_string(limit) +
         ": shorten the report template (or take a JAM area, which holds any length)";
}

std::string reportSizeProblem(Platform& platform, const ShortText& areaId,
                              const ShortText& templatePath) {
  // The store object is made only to ask for its limit; it is given no path and opened on nothing.
  const std::unique_ptr<MessageBase> base = createMessageBase(platform, storeLetter(areaId));
  if (!base) return {};
  const uint64_t limit = base->maxReportBytes();
  // The largest 64-bit value stands for no limit, and spares reading the template.
  if (limit == UINT64_MAX) return {};
  Files& files = platform.files;
  Result<FileHandle> opened = files.open(templatePath.view(), kModeReadDenyNone);
  // A template that cannot be opened is no question of size, so nothing is said of it here.
  if (!opened.ok()) return {};
  // Its text as the body takes it: a line end is one CR, end-of-file marks
  // are no text.
  uint64_t bytes = 0;
  char block[4096];
  for (;;) {
    const Result<uint32_t> got = files.read(*opened, block, sizeof block);
    if (!got.ok() || *got == 0) break;
    for (uint32_t i = 0; i < *got; ++i) {
      // A DOS line "AB" is four bytes in the file and counts as three: A, B and the CR.
      if (block[i] != '\n' && block[i] != '\x1A') ++bytes;
    }
  }
  files.close(*opened).ignore();
  // A text of exactly the limit still fits; one byte more does not.
  return bytes > limit ? reportTooLongReason(bytes, limit) : std::string();
}

StoreReadiness storeReadiness(Platform& platform, const ShortText& areaId) {
  Files& files = platform.files;
  const char letter = storeLetter(areaId);
  if (letter != 'H' && letter != 'J' && letter != 'F') return {unknownType(areaId)};
  // The board is tested before anything is opened, and only for Hudson; the other stores have
  // their path directly after the letter.
  if (letter == 'H' && !hudson::isBoardText(areaPath(areaId).substr(0, kBoardDigits))) {
    return {std::string(kHudsonBoardRule)};
  }
  std::unique_ptr<MessageBase> base = createMessageBase(platform, letter);
  if (!base) return {failureWords(errc::kNotEnoughMemory)};
  // The letter test above has ruled out an empty identifier, so taking 1 off the length cannot
  // wrap around. The path is set only after this test.
  if (areaId.length() - 1 > kMaxAreaPathLength) return {areaTooLong(areaId)};
  base->setAreaPath(ShortText(areaId.view().substr(1)));
  // Only Hudson goes this way: a missing JAM area or netmail directory is left to fail at the open
  // below.
  if (letter == 'H' && !base->baseExists()) return firstHudsonBase(files, hudsonDirectory(areaId));

  const Status opened = base->openReadOnly();
  if (!opened.ok()) return {openFailure(files, areaId, *base, opened.code())};
  // Under the lock no writer changes the base while it is read.
  if (!base->lockBase()) {
    closeMessageBase(base);
    // Locking tells only yes or no, so the store's own lock code is supplied here to get the usual
    // wording of a save that found the base locked.
    const uint16_t locked = letter == 'H' ? hudson::kLockFailed : JamBase::kLockFailed;
    return {storeFailureReason(files, areaId, StoreStep::kSave, locked)};
  }
  // The save's check decides, as before a report; the whole check says why.
  CheckProblems problems, forSave;
  // Both checks run under the one lock, so they judge the same state of the base. Their status
  // tells only whether the base could be read; what they found is in the two lists. A failed first
  // check skips the second.
  Status checked = checkMessageBase(*base, forSave, CheckScope::kSave);
  if (checked.ok()) checked = checkMessageBase(*base, problems);
  // The lock is given up as soon as the lists are filled, before the verdict and the write trials,
  // so that other programs wait no longer than needed.
  base->unlockBase();
  closeMessageBase(base);
  if (!checked.ok()) {
    return {
        failureReason(files, storePath(areaId),
                      "the base cannot be read through (" + failureWords(checked.code()) + ")")};
  }
  StoreReadiness result = judge(files, areaId, problems, forSave);
  // The trial would only hide the more telling reason if a problem is already known. If it fails,
  // its result replaces the whole verdict, a note about mending included.
  if (letter != 'F' && result.problem.empty()) {
    std::string problem = saveWriteProblem(files, areaId);
    if (!problem.empty()) result = {std::move(problem)};
  }
  if (letter == 'F' && result.problem.empty()) {
    const ShortText directory = netmailDirectory(areaId);
    // Netmail needs no trial of existing files as Hudson and JAM do; what counts is whether the
    // directory can be written.
    const Status writable = files.checkWritable(directory);
    if (!writable.ok()) {
      result = {failureReason(files, directory,
                              "the netmail directory cannot be written (" +
                                  failureWords(writable.code()) + ")")};
    }
  }
  return result;
}

}  // namespace kelto

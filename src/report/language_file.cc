#include "report/language_file.h"

#include <string>
#include <vector>

#include "shared/control_chars.h"
#include "shared/screen_colours.h"
#include "shared/shared_file.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

constexpr char kBullet = static_cast<char>(254);

// The existence test's mask: read-only, hidden, system and archive entries.
constexpr uint8_t kAnyFileMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

ShortText languagePath(const RunEnvironment& environment) {
  return environment.programDir + kLanguageFileName;
}

ShortText paddedText(std::string_view wording) {
  return padRight(wording, ' ', kLanguageTextWidth);
}

// Reads exactly one record; 100 when the file ends first.
Status readRecord(Files& files, FileHandle handle, uint8_t* record) {
  Result<uint32_t> got = files.read(handle, record, kLanguageRecordSize);
  if (!got.ok()) return got.status();
  if (*got != kLanguageRecordSize) return Status(errc::kReadPastEnd);
  return Status();
}

RuntimeError failed(uint16_t code, std::string_view place, std::string_view path) {
  return {code, std::string(place), std::string(path)};
}

// Closes `handle` and hands back the failure.
RuntimeError closeAndFail(Files& files, FileHandle handle, uint16_t code, std::string_view place,
                          std::string_view path) {
  if (handle != kNoHandle) files.close(handle).ignore();
  return failed(code, place, path);
}

// The lines of the language source, read in blocks. A line ends at CR LF, a
// lone CR or a lone LF; Ctrl-Z ends the file. Only the first 45 characters
// of a line are kept.
class SourceLines {
 public:
  SourceLines(Platform& platform, FileHandle handle, std::string_view path)
      : platform_(platform), handle_(handle), path_(path) {}

  // The next line into `line`; false (and an empty line) at the end of the
  // file. A read error ends the lines (error() tells it).
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      const int c = nextByte();
      if (c < 0) return any;
      any = true;
      if (c == '\n') return true;
      if (c == '\r') {
        if (peekByte() == '\n') nextByte();
        return true;
      }
      if (line.size() < kLanguageTextWidth) line += static_cast<char>(c);
    }
  }

  // Whether every line has been read.
  bool atEnd() { return peekByte() < 0; }

  // The read that ended the lines early; ok when none did.
  const RuntimeError& error() const { return error_; }

 private:
  int peekByte() {
    if (index_ == count_ && !ended_) fill();
    return index_ < count_ ? buffer_[index_] : -1;
  }
  int nextByte() {
    const int c = peekByte();
    if (c >= 0) ++index_;
    return c;
  }
  void fill() {
    index_ = 0;
    count_ = 0;
    Result<uint32_t> got = platform_.files.read(handle_, buffer_.data(), kBlock);
    if (!got.ok()) {
      error_ = failed(got.code(), "language source read", path_);
      ended_ = true;
      return;
    }
    count_ = *got;
    for (uint32_t i = 0; i < count_; ++i) {
      if (buffer_[i] == kCtrlZ) {
        count_ = i;
        ended_ = true;
        break;
      }
    }
    if (count_ == 0) ended_ = true;
  }

  static constexpr uint32_t kBlock = 2048;
  Platform& platform_;
  FileHandle handle_;
  std::string path_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBlock);
  uint32_t index_ = 0;
  uint32_t count_ = 0;
  bool ended_ = false;
  RuntimeError error_;
};

}  // namespace

const ShortText& LanguageTable::text(size_t k) const {
  static const ShortText kNone;
  return k < texts.size() ? texts[k] : kNone;
}

void LanguageTable::clear() {
  for (ShortText& text : texts) text.clear();
}

const std::array<ShortText, kLanguageTextCount>& defaultLanguageTexts() {
  static const std::array<ShortText, kLanguageTextCount> kTexts = {
      paddedText("KELTO Language File - 2026 Kelto developers"),
      paddedText("* User Dropped Carrier!"),
      paddedText("* Uploaded File(s):"),
      paddedText("* Downloaded File(s):"),
      paddedText("* Posted Local Message(s):"),
      paddedText("* Posted Echo Message(s):"),
      paddedText("* Posted Netmail Message(s):"),
      paddedText("* Door or External Util Ran:"),
      paddedText("* Read Messages"),
      paddedText("* Browsed File Area(s)"),
      paddedText("* Session was IEMSI type"),
      paddedText("* Entered Real Time Conference"),
      paddedText("? Not much of anything"),
      paddedText("! Time Limit Exceeded, user booted off"),
      paddedText("* Caller OffLine at"),
  };
  return kTexts;
}

std::array<uint8_t, kLanguageRecordSize> encodeLanguageRecord(std::string_view text) {
  std::array<uint8_t, kLanguageRecordSize> record{};
  const std::string_view kept = text.substr(0, kLanguageTextWidth);
  record[0] = static_cast<uint8_t>(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) record[1 + i] = static_cast<uint8_t>(kept[i]);
  return record;
}

ShortText decodeLanguageRecord(const uint8_t* record) {
  size_t length = record[0];
  if (length > kLanguageTextWidth) length = kLanguageTextWidth;
  return ShortText(std::string_view(reinterpret_cast<const char*>(record + 1), length));
}

bool languageFileExists(Files& files, const RunEnvironment& environment) {
  FindState state;
  return files.findFirst(languagePath(environment), kAnyFileMask, &state).ok();
}

RuntimeError createDefaultLanguageFile(Platform& platform, const RunEnvironment& environment) {
  Files& files = platform.files;
  std::string bytes;
  bytes.reserve(kLanguageFileSize);
  for (const ShortText& text : defaultLanguageTexts()) {
    const auto record = encodeLanguageRecord(text);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }

  FileHandle handle = kNoHandle;
  Result<std::string> work = files.createUnique(environment.programDir, &handle);
  if (!work.ok()) return failed(work.code(), "language file create", environment.programDir);
  Status failure = writeAll(files, handle, bytes.data(), bytes.size());
  Status closed = files.close(handle);
  if (failure.ok()) failure = closed;
  if (failure.ok()) {
    Status moved = files.rename(*work, environment.programDir + kLanguageFileDiskName);
    if (moved.ok()) return {};
    // 5: a LANG.VIP stands there already (another node made it first); it
    // wins and this copy goes.
    if (moved.code() != errc::kAccessDenied) failure = moved;
  }
  files.remove(*work).ignore();
  if (failure.ok()) return {};
  return failed(failure.code(), "language file create",
                environment.programDir + kLanguageFileDiskName);
}

RuntimeError loadLanguageFile(Platform& platform, ActivityLog& log,
                              const RunEnvironment& environment, LanguageTable& table) {
  Screen& screen = platform.screen;
  Files& files = platform.files;
  if (!languageFileExists(files, environment)) {
    screen.setAttribute(kLightRed);
    screen.write("!  ERROR! Could not find ");
    screen.setAttribute(kYellow);
    screen.writeLine(languagePath(environment));
    screen.setAttribute(kWhite);
    screen.writeLine("!  Creating Default ENGLISH version!");
    log.logLine("Language File not found, Created Default");
    screen.setAttribute(kCyan);
    if (RuntimeError made = createDefaultLanguageFile(platform, environment); !made.ok()) {
      return made;
    }
  }

  table.clear();
  screen.writeLine(std::string(1, kBullet) + "  Loading Language File...");

  Result<FileHandle> opened = files.open(languagePath(environment), kModeReadDenyNone);
  if (!opened.ok()) return failed(opened.code(), "language file open", languagePath(environment));
  const FileHandle handle = *opened;
  // All 15 records in one read of one file: a compile replaces the whole
  // file in one step, so this run sees either the old texts or the new
  // ones, never some of each.
  uint8_t bytes[kLanguageFileSize];
  uint32_t have = 0;
  while (have < kLanguageFileSize) {
    Result<uint32_t> got = files.read(handle, bytes + have, kLanguageFileSize - have);
    if (!got.ok()) {
      return closeAndFail(files, handle, got.code(), "language file read",
                          languagePath(environment));
    }
    if (*got == 0) {
      return closeAndFail(files, handle, errc::kReadPastEnd, "language file read",
                          languagePath(environment));
    }
    have += *got;
  }
  Status closed = files.close(handle);
  if (!closed.ok()) return failed(closed.code(), "language file close", languagePath(environment));
  // Only a complete read fills the table.
  for (size_t k = 0; k < kLanguageTextCount; ++k) {
    table.texts[k] = decodeLanguageRecord(bytes + k * kLanguageRecordSize);
  }
  return {};
}

// The whole of LANG.VIP, at least 15 records long (a shorter file is
// padded with zero bytes, as writing records 1..14 into it would).
RuntimeError readLanguageImage(Files& files, const RunEnvironment& environment,
                               std::string& image) {
  Result<FileHandle> opened = files.open(languagePath(environment), kModeReadDenyNone);
  if (!opened.ok()) return failed(opened.code(), "language file open", languagePath(environment));
  image.clear();
  char block[2048];
  for (;;) {
    Result<uint32_t> got = files.read(*opened, block, sizeof block);
    if (!got.ok()) {
      return closeAndFail(files, *opened, got.code(), "language file read",
                          languagePath(environment));
    }
    if (*got == 0) break;
    image.append(block, *got);
  }
  Status closed = files.close(*opened);
  if (!closed.ok()) return failed(closed.code(), "language file close", languagePath(environment));
  if (image.size() < kLanguageFileSize) image.resize(kLanguageFileSize, '\0');
  return {};
}

// Writes `image` under a name of the system's making in the program
// directory and puts it in LANG.VIP's place in one step, so that LANG.VIP
// is the old file or the new one, whole, whatever happens meanwhile (a full
// disk, the program killed). A failure removes the new file.
RuntimeError replaceLanguageFile(Files& files, const RunEnvironment& environment,
                                 const std::string& image) {
  FileHandle handle = kNoHandle;
  Result<std::string> work = files.createUnique(environment.programDir, &handle);
  if (!work.ok()) return failed(work.code(), "language file write", environment.programDir);
  Status failure = writeAll(files, handle, image.data(), image.size());
  if (failure.ok()) failure = files.commit(handle);
  Status closed = files.close(handle);
  if (failure.ok()) failure = closed;
  // The existing file's name is found case-blind, so LANG.VIP keeps its case.
  if (failure.ok()) failure = files.replace(*work, languagePath(environment));
  if (failure.ok()) return {};
  files.remove(*work).ignore();
  return failed(failure.code(), "language file write", languagePath(environment));
}

CompileOutcome compileLanguageFile(Platform& platform, ActivityLog& /*log*/,
                                   const RunEnvironment& environment, const ShortText& sourcePath) {
  Screen& screen = platform.screen;
  Files& files = platform.files;
  if (!languageFileExists(files, environment)) {
    if (RuntimeError made = createDefaultLanguageFile(platform, environment); !made.ok()) {
      return {true, made};
    }
  }

  const ShortText& shownName = sourcePath;
  if (!fileExists(files, sourcePath)) {
    screen.setAttribute(kLightRed);
    screen.writeLine("!  Specifed text file: " + shownName + " Not Found");
    return {false, {}};
  }

  screen.setAttribute(kCyan);
  screen.writeLine(std::string(1, kBullet) + "  Compiling " + shownName.str());

  Result<FileHandle> source =
      files.open(trimBlanksAndControls(sourcePath.view()), kModeReadDenyNone);
  if (!source.ok()) return {true, failed(source.code(), "language source open", sourcePath)};
  const FileHandle in = *source;

  SourceLines lines(platform, in, sourcePath.view());
  std::string line;
  bool haveFirst = false;
  while (!lines.atEnd()) {
    lines.next(line);
    if (line.empty() || line[0] != ';') {
      haveFirst = true;
      break;
    }
  }
  // A source of comments alone leaves LANG.VIP as it is.
  std::string image;
  if (lines.error().ok() && haveFirst) {
    if (RuntimeError read = readLanguageImage(files, environment, image); !read.ok()) {
      files.close(in).ignore();
      return {true, read};
    }
    for (size_t k = 1; k < kLanguageTextCount && lines.error().ok(); ++k) {
      if (k > 1) lines.next(line);
      // Control characters become blanks: a NUL would end a netmail text
      // in the middle of the activity lines.
      const auto record = encodeLanguageRecord(blankControls(trimBlanksAndControls(line)));
      image.replace(k * kLanguageRecordSize, kLanguageRecordSize,
                    reinterpret_cast<const char*>(record.data()), record.size());
    }
  }
  if (!lines.error().ok()) {
    files.close(in).ignore();
    return {true, lines.error()};
  }
  Status closedIn = files.close(in);
  if (!closedIn.ok()) {
    return {true, failed(closedIn.code(), "language source close", sourcePath)};
  }
  if (haveFirst) {
    if (RuntimeError replaced = replaceLanguageFile(files, environment, image); !replaced.ok()) {
      return {true, replaced};
    }
  }
  screen.writeLine(std::string(1, kBullet) + "  Language File Compiled");
  return {};
}

RuntimeError dumpLanguageFile(Platform& platform, ActivityLog& /*log*/,
                              const RunEnvironment& environment) {
  Files& files = platform.files;
  Result<FileHandle> source = files.open(languagePath(environment), kModeReadDenyNone);
  if (!source.ok()) return failed(source.code(), "language file open", languagePath(environment));
  const FileHandle in = *source;

  Result<FileHandle> created = files.create(kLanguageDumpDiskName);
  if (!created.ok()) {
    return closeAndFail(files, in, created.code(), "language dump create", kLanguageDumpDiskName);
  }
  const FileHandle out = *created;

  // A failure removes the unfinished dump.
  auto fail = [&](uint16_t code, std::string_view place, std::string_view path) {
    files.close(out).ignore();
    files.remove(kLanguageDumpDiskName).ignore();
    return closeAndFail(files, in, code, place, path);
  };

  Result<uint64_t> size = files.size(in);
  if (!size.ok()) return fail(size.code(), "language file size", languagePath(environment));
  // Whole records only: bytes behind the last full record are no record.
  const uint64_t records = *size / kLanguageRecordSize;
  uint8_t record[kLanguageRecordSize];
  for (uint64_t r = 0; r < records; ++r) {
    Status read = readRecord(files, in, record);
    if (!read.ok()) return fail(read.code(), "language file read", languagePath(environment));
    // The header record leaves as a comment line, so that LANG takes a dump
    // back as it stands, each text in its place.
    std::string line = r == 0 ? ";" : "";
    line += decodeLanguageRecord(record).view();
    line += "\r\n";
    Status wrote = writeAll(files, out, line.data(), line.size());
    if (!wrote.ok()) return fail(wrote.code(), "language dump write", kLanguageDumpDiskName);
  }

  Status closedOut = files.close(out);
  if (!closedOut.ok()) {
    files.remove(kLanguageDumpDiskName).ignore();
    return closeAndFail(files, in, closedOut.code(), "language dump close", kLanguageDumpDiskName);
  }
  Status closedIn = files.close(in);
  if (!closedIn.ok()) {
    return failed(closedIn.code(), "language file close", languagePath(environment));
  }
  platform.screen.writeLine("Created Language Dump: VIPLANG.DMP");
  return {};
}

}  // namespace kelto

// The language file LANG.VIP: the texts of the report's activity lines.
//
// LANG.VIP lives in the program directory: 15 records of 46 bytes, no header
// (doc/formats/lang_vip.md). Record 0 holds a header text that nothing reads;
// records 1..14 hold the activity texts the report composer writes by number.
// The sysop rewords them by compiling a text file (KELTO LANG <file>) and can
// write the compiled texts back out as text (KELTO DUMP -> VIPLANG.DMP).
//
// Names of the program's own making are created in lower case on disk
// (lang.vip, viplang.dmp); every lookup is case-blind, so a LANG.VIP copied
// over from a DOS system is found and used as it is.
//
// Input/output failures that these operations have no answer for come back
// as a RuntimeError, for the run's run-time stop (the error number is the
// exit code); a partial table is never used, and a default file or dump
// that cannot be finished is removed.
#ifndef KELTO_REPORT_LANGUAGE_FILE_H_
#define KELTO_REPORT_LANGUAGE_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

inline constexpr size_t kLanguageTextCount = 15;   // header + 14 activity texts
inline constexpr size_t kLanguageTextWidth = 45;   // characters per text
inline constexpr size_t kLanguageRecordSize = 46;  // length byte + 45 characters
inline constexpr size_t kLanguageFileSize = kLanguageTextCount * kLanguageRecordSize;

// The name shown to the sysop, and the name a missing file is created under.
inline constexpr char kLanguageFileName[] = "LANG.VIP";
inline constexpr char kLanguageFileDiskName[] = "lang.vip";
inline constexpr char kLanguageDumpName[] = "VIPLANG.DMP";
inline constexpr char kLanguageDumpDiskName[] = "viplang.dmp";

// The activity texts by number, as the composer asks for them.
enum LanguageText : size_t {
  kLangHeader = 0,
  kLangCarrierDropped = 1,
  kLangUploaded = 2,
  kLangDownloaded = 3,
  kLangPostedLocal = 4,
  kLangPostedEcho = 5,
  kLangPostedNetmail = 6,
  kLangDoorRan = 7,
  kLangReadMessages = 8,
  kLangBrowsedFiles = 9,
  kLangIemsiSession = 10,
  kLangConference = 11,
  kLangNothingMuch = 12,
  kLangTimeExceeded = 13,
  kLangOffLineAt = 14,
};

// The in-memory copy of LANG.VIP: entry 0 the header, 1..14 the activity
// texts, each at most 45 characters. Empty until loaded.
struct LanguageTable {
  std::array<ShortText, kLanguageTextCount> texts;

  // Text k (0..14); an empty text for any other number.
  const ShortText& text(size_t k) const;
  void clear();
};

// The built-in texts a missing LANG.VIP is made from: every one exactly 45
// characters, its wording padded with blanks, so that the counts the
// composer appends line up in one column.
const std::array<ShortText, kLanguageTextCount>& defaultLanguageTexts();

// One record: the length byte (the text cut to 45), the characters, zeros
// behind them.
std::array<uint8_t, kLanguageRecordSize> encodeLanguageRecord(std::string_view text);
// The text of a record; a length byte over 45 is taken as 45.
ShortText decodeLanguageRecord(const uint8_t* record);

// True when LANG.VIP (in any case) is in the program directory, read-only,
// hidden and system files included.
bool languageFileExists(Files& files, const RunEnvironment& environment);

// Writes lang.vip into the program directory from defaultLanguageTexts. The
// file is built under a name of the system's making and renamed into place
// without replacing anything, so a run on another node never reads a part
// of it; when another run got its file there first, that file stays and this
// copy is removed. Shows and logs nothing; returns the failure to build or
// move the file.
RuntimeError createDefaultLanguageFile(Platform& platform, const RunEnvironment& environment);

// Fills `table` from LANG.VIP before a report is composed. A missing file is
// reported on the screen ("!  ERROR! Could not find <programDir>LANG.VIP" in
// colours 12 and 14, "!  Creating Default ENGLISH version!" in 15), logged as
// "Language File not found, Created Default" and created from the defaults;
// then "<254>  Loading Language File..." is shown and the first 15 records
// are read. A file that cannot be made, opened or read, or holds fewer than
// 15 records, is the failure returned (100 for a short file), and `table`
// holds none of the file's texts: a table is only ever filled whole.
RuntimeError loadLanguageFile(Platform& platform, ActivityLog& log,
                              const RunEnvironment& environment, LanguageTable& table);

// How KELTO LANG ended: `sourceFound` false when the source file is not
// there (shown; the run ends with exit code 1); else the failure, if any.
struct [[nodiscard]] CompileOutcome {
  bool sourceFound = true;
  RuntimeError error;
};

// KELTO LANG <file>: rewrites texts 1..14 of LANG.VIP from a text file
// (comment lines beginning with ";" first, then one line per text, each cut
// to 45 characters and trimmed, its control characters made blanks); record
// 0 and any records after the fifteenth are kept. The new file is written
// whole under a name of the system's making and then replaces LANG.VIP in
// one step, so a failure part-way leaves the old file as it was. A missing
// LANG.VIP is first created from the defaults without a word. A missing
// source file shows "!  Specifed text file: <NAME> Not Found" and returns
// with sourceFound false. On success shows "<bullet>  Language File
// Compiled".
CompileOutcome compileLanguageFile(Platform& platform, ActivityLog& log,
                                   const RunEnvironment& environment, const ShortText& sourcePath);

// KELTO DUMP: writes every record of LANG.VIP, as stored (no trimming), as a
// CR LF line of viplang.dmp in the current directory, the header record's
// behind a ";" (so that LANG takes the dump back with each text in place), replacing any dump
// there, then shows "Created Language Dump: VIPLANG.DMP". A missing LANG.VIP
// is the failure 2, before anything is created; a failed write removes the
// partial dump.
RuntimeError dumpLanguageFile(Platform& platform, ActivityLog& log,
                              const RunEnvironment& environment);

}  // namespace kelto

#endif  // KELTO_REPORT_LANGUAGE_FILE_H_
